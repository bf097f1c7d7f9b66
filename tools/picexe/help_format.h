// picexe's help within 80 columns, for terminals and the manual page alike:
// a line that would be longer is broken between words, and its rest goes on
// under the start of its description. COLUMNS, when set, narrows it (the
// manual page indents the help).
#pragma once

#include <string>

#include <CLI/CLI.hpp>

// `text` with every line longer than `columns` - 1 characters broken.
std::string wrapHelp(const std::string& text, size_t columns);
// 80, or COLUMNS when that is from 40 to 80.
size_t helpColumns();

class WrappingFormatter : public CLI::Formatter {
public:
    std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override {
        return wrapHelp(CLI::Formatter::make_help(app, std::move(name), mode), helpColumns());
    }
};
