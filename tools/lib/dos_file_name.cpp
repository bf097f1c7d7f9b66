// DOS file names from UTF-8 ones.
#include "tools/lib/dos_file_name.h"

#include <stdint.h>
#include <string.h>

namespace {

bool dosCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

// DOS opens these devices whatever the extension: CON.EXE is the console.
bool deviceName(const std::string& name) {
    static const char* const DEVICES[] = {"CON", "PRN", "AUX", "NUL", "CLOCK$"};
    for (const char* device : DEVICES) {
        if (name == device) return true;
    }
    return name.size() == 4 && (name.compare(0, 3, "COM") == 0 || name.compare(0, 3, "LPT") == 0) &&
           name[3] >= '1' && name[3] <= '9';
}

// The plain letters of U+00C0..U+017F, one a code point ('_' where there is
// none, '2' where it takes two, from TWO_LETTERS).
const char LATIN_LETTERS[] =
    "AAAAAA2CEEEEIIIIDNOOOOO_OUUUUY22AAAAAA2CEEEEIIIIDNOOOOO_OUUUUY2Y"  // U+00C0
    "AAAAAACCCCCCCCDDDDEEEEEEEEEEGGGGGGGGHHHHIIIIIIIIII22JJKKKLLLLLLL"  // U+0100
    "LLLNNNNNNNNNOOOOOO22RRRRRRSSSSSSSSTTTTTTUUUUUUUUUUUUWWYYYZZZZZZS";  // U+0140
const struct {
    uint32_t codePoint;
    const char* letters;
} TWO_LETTERS[] = {
    {0xC6, "AE"}, {0xDE, "TH"}, {0xDF, "SS"}, {0xE6, "AE"}, {0xFE, "TH"},
    {0x132, "IJ"}, {0x133, "IJ"}, {0x152, "OE"}, {0x153, "OE"},
};

// The code point at text[at], moving `at` past it; a byte that starts no
// valid sequence counts as one character of its own.
uint32_t nextCodePoint(const std::string& text, size_t& at) {
    const uint8_t first = uint8_t(text[at++]);
    if (first < 0x80) return first;
    const int more = first >= 0xF0 && first < 0xF5 ? 3 : first >= 0xE0 ? 2 : first >= 0xC2 ? 1 : -1;
    if (more < 0 || first >= 0xF5 || at + size_t(more) > text.size()) return 0xFFFD;
    uint32_t value = first & (0x3F >> more);
    for (int i = 0; i < more; ++i) {
        const uint8_t next = uint8_t(text[at + size_t(i)]);
        if ((next & 0xC0) != 0x80) return 0xFFFD;
        value = value << 6 | (next & 0x3F);
    }
    at += size_t(more);
    return value;
}

// The ASCII that stands for one code point in a DOS name.
std::string asciiFor(uint32_t codePoint) {
    if (codePoint < 0x80) return std::string(1, char(codePoint));
    if (codePoint >= 0xC0 && codePoint <= 0x17F) {
        const char letter = LATIN_LETTERS[codePoint - 0xC0];
        if (letter != '2') return std::string(1, letter);
        for (const auto& pair : TWO_LETTERS) {
            if (pair.codePoint == codePoint) return pair.letters;
        }
    }
    if (codePoint >= 0x2010 && codePoint <= 0x2015) return "-";   // hyphens and dashes
    if (codePoint == 0x2018 || codePoint == 0x2019) return "'";  // single quotation marks
    return "_";
}

}  // namespace

std::string upperAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    }
    return text;
}

std::string dosFileStem(const std::string& stem, bool& changed, std::string* why) {
    const std::string upperStem = upperAscii(stem);
    std::string plain;  // every character as ASCII, at full length
    for (size_t at = 0; at < upperStem.size();) plain += upperAscii(asciiFor(nextCodePoint(upperStem, at)));
    std::string name;
    for (char c : plain) {
        if (name.size() == 8) break;
        name += dosCharacter(c) ? c : '_';
    }
    if (name.empty()) name = "PICTURE";
    std::string reason = plain.size() > 8 ? "a DOS name has at most 8 characters" : "";
    if (plain != upperStem) {
        reason = "a DOS name is plain ASCII" + std::string(reason.empty() ? "" : ", at most 8 characters");
    }
    if (name.compare(0, 8, plain, 0, 8) != 0) {
        reason = "a DOS name takes only A-Z, 0-9 and !#$%&'()-@^_`{}~";
        if (plain.size() > 8) reason += ", at most 8";
    }
    if (deviceName(name)) {
        reason = name + " is a DOS device";
        name += '_';
    }
    changed = name != upperStem;
    if (why) *why = reason;
    return name;
}

std::string numberedDosStem(const std::string& stem, const std::set<std::string>& used) {
    for (int n = 2;; ++n) {
        const std::string suffix = "~" + std::to_string(n);
        const std::string candidate = stem.substr(0, 8 - suffix.size()) + suffix;
        if (!used.count(upperAscii(candidate))) return candidate;
    }
}
