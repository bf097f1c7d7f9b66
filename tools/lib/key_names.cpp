// Key names and the BIOS codes (character, scan code) they give.
#include "tools/lib/key_names.h"

#include <ctype.h>
#include <string.h>

#include <algorithm>
#include <sstream>

namespace {

struct NamedKey {
    const char* name;
    uint8_t character;
    uint8_t scanCode;
};

const NamedKey kNamedKeys[] = {
    {"esc", 0x1B, 0x01},   {"enter", 0x0D, 0x1C}, {"space", 0x20, 0x39}, {"tab", 0x09, 0x0F},
    {"backspace", 0x08, 0x0E},
};

// Scan codes of the US keyboard for the characters of one key.
uint8_t scanCodeOf(char c) {
    static const char* rows[] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'", "zxcvbnm,./"};
    static const uint8_t firstCode[] = {0x02, 0x10, 0x1E, 0x2C};
    char lower = char(tolower(static_cast<unsigned char>(c)));
    for (int row = 0; row < 4; ++row) {
        const char* end = rows[row] + strlen(rows[row]);
        const char* at = std::find(rows[row], end, lower);
        if (at != end) return uint8_t(firstCode[row] + (at - rows[row]));
    }
    return 0;
}

}  // namespace

bool parseKeyName(const std::string& text, ScriptedKey& key, std::string* error) {
    std::string name = text;
    key.atTick = -1;
    size_t at = text.rfind('@');
    if (at != std::string::npos && at > 0) {
        name = text.substr(0, at);
        std::string tick = text.substr(at + 1);
        if (tick.empty() || tick.size() > 9 || !std::all_of(tick.begin(), tick.end(), ::isdigit)) {
            if (error) *error = "bad tick in key '" + text + "': expected KEY@T with T a number of ticks";
            return false;
        }
        key.atTick = std::stoll(tick);
    }
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    for (const NamedKey& named : kNamedKeys) {
        if (lower == named.name) {
            key.character = named.character;
            key.scanCode = named.scanCode;
            return true;
        }
    }
    if (lower.size() >= 2 && lower.size() <= 3 && lower[0] == 'f' && isdigit(static_cast<unsigned char>(lower[1]))) {
        int n = std::stoi(lower.substr(1));
        if (n >= 1 && n <= 10) {
            key.character = 0;  // function keys have no character code
            key.scanCode = uint8_t(0x3A + n);
            return true;
        }
    }
    if (name.size() == 1) {
        key.character = uint8_t(name[0]);
        key.scanCode = scanCodeOf(name[0]);
        return true;
    }
    if (error) *error = "unknown key '" + text + "' (esc, enter, space, tab, backspace, f1..f10 or one character)";
    return false;
}

bool parseKeyList(const std::string& list, std::vector<ScriptedKey>& keys, std::string* error) {
    keys.clear();
    if (list.empty()) return true;
    size_t start = 0;
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        // A comma right after another (or at the start) stands for the key ','.
        if (comma == start) comma = list.find(',', start + 1);
        std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        ScriptedKey key{};
        if (!parseKeyName(item, key, error)) return false;
        keys.push_back(key);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    std::stable_sort(keys.begin(), keys.end(),
                     [](const ScriptedKey& a, const ScriptedKey& b) { return a.atTick < b.atTick; });
    return true;
}
