// Breaking the help's long lines.
#include "tools/picexe/help_format.h"

#include <stdlib.h>

#include <sstream>

namespace {

// Where the words of a continued line go: under the description of an
// option line ("  --bits INT   Bits per pixel ..."), else under the line's
// own first word.
size_t continuationIndent(const std::string& line, size_t columns) {
    const size_t first = line.find_first_not_of(' ');
    if (first == std::string::npos) return 0;
    const size_t gap = line.find("  ", first);
    if (first > 0 && first < 8 && gap != std::string::npos) {
        const size_t description = line.find_first_not_of(' ', gap);
        if (description != std::string::npos && description < columns / 2) return description;
    }
    return first;
}

void wrapLine(const std::string& line, size_t columns, std::string& out) {
    const size_t width = columns - 1;
    if (line.size() <= width) {
        out += line + "\n";
        return;
    }
    const std::string indent(continuationIndent(line, columns), ' ');
    std::string rest = line;
    bool first = true;
    while (rest.size() > width) {
        // The last space that leaves the line within the width, past the
        // indentation; a word longer than the width stays whole.
        size_t cut = rest.rfind(' ', width);
        if (cut == std::string::npos || cut <= indent.size()) cut = rest.find(' ', width);
        if (cut == std::string::npos) break;
        size_t end = cut;
        while (end > 0 && rest[end - 1] == ' ') --end;
        out += rest.substr(0, end) + "\n";
        const size_t next = rest.find_first_not_of(' ', cut);
        if (next == std::string::npos) {
            rest.clear();
            break;
        }
        rest = indent + rest.substr(next);
        first = false;
    }
    if (!rest.empty() || first) out += rest + "\n";
}

}  // namespace

size_t helpColumns() {
    const char* given = getenv("COLUMNS");
    const long columns = given ? strtol(given, nullptr, 10) : 0;
    return columns >= 40 && columns <= 80 ? size_t(columns) : 80;
}

std::string wrapHelp(const std::string& text, size_t columns) {
    std::string out;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) wrapLine(line, columns, out);
    if (!text.empty() && text.back() != '\n' && !out.empty()) out.pop_back();
    return out;
}
