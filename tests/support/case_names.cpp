#include "tests/support/case_names.h"

#include <ctype.h>

namespace {

std::string spelt(const std::string& text) {
    std::string word;
    auto separate = [&] {
        if (!word.empty() && word.back() != '_') word += '_';
    };
    for (char c : text) {
        if (isalnum(static_cast<unsigned char>(c))) {
            word += c;
        } else if (c == '?') {
            word += "Query";
        } else if (c == '@') {
            word += "At";
        } else if (c != '/') {
            separate();
        }
    }
    if (!word.empty() && word.back() == '_') word.pop_back();
    return word;
}

}  // namespace

std::string caseName(std::initializer_list<std::string> words) {
    std::string name;
    for (const std::string& text : words) {
        const std::string word = spelt(text);
        if (word.empty()) continue;
        name += (name.empty() ? "" : "_") + word;
    }
    return name;
}

std::string bitsWord(int bits) { return std::to_string(bits) + "bit"; }
