// The switch scan. A window of 4 characters starts at every '/' or '?' that
// the scan reaches and always uses 4 characters of the tail, whether it
// matched or not. Letters are folded to upper case before comparing.
#include "control/switches.h"

#include "adapters/adapter_table.h"
#include "adapters/adapter_types.h"
#include "control/texts.h"
#include "control/viewer_data.h"
#include "picture/layout.h"
#include "platform/platform.h"

namespace {

// Four characters packed as they lie in memory, the first in the low byte.
constexpr uint32_t name4(const char* s) {
    return uint32_t(uint8_t(s[0])) | (uint32_t(uint8_t(s[1])) << 8) | (uint32_t(uint8_t(s[2])) << 16) |
           (uint32_t(uint8_t(s[3])) << 24);
}

enum SwitchAction : uint8_t {
    ACTION_VERSION = 0,
    ACTION_KEEP_GRAPHICS,
    ACTION_KEY_ENDS_WAIT,
    ACTION_FADE,
    ACTION_ADAPTER,        // the adapter in the entry
    ACTION_SUPER_VGA,      // the adapter in the entry for pictures above 4 bits, else VGA
};

struct SwitchName {
    uint32_t name;
    uint8_t action;
    AdapterId adapter;
};

// In the order the switches are tested; no window can match two of them.
constexpr SwitchName kSwitches[] = {
    {name4("/CGA"), ACTION_ADAPTER, ADAPTER_CGA},
    {name4("/EGA"), ACTION_ADAPTER, ADAPTER_EGA},
    {name4("/VGA"), ACTION_ADAPTER, ADAPTER_VGA},
    {name4("/HER"), ACTION_ADAPTER, ADAPTER_HERCULES},
    {name4("/VER"), ACTION_VERSION, 0},
    {name4("/DIS"), ACTION_KEEP_GRAPHICS, 0},
    {name4("/PAR"), ACTION_SUPER_VGA, ADAPTER_PARADISE},
    {name4("/ATI"), ACTION_SUPER_VGA, ADAPTER_ATI},
    {name4("/TRI"), ACTION_SUPER_VGA, ADAPTER_TRIDENT},
    {name4("/TNG"), ACTION_SUPER_VGA, ADAPTER_TSENG},
    {name4("/KEY"), ACTION_KEY_ENDS_WAIT, 0},
    {name4("/OAK"), ACTION_SUPER_VGA, ADAPTER_OAK},
    {name4("/FAD"), ACTION_FADE, 0},
    {name4("/VSA"), ACTION_SUPER_VGA, ADAPTER_VESA},
};

// The adapter switches are the adapters' table's (adapters/adapter_table.h).
constexpr bool switchesAgreeWithTable() {
    int adapters = 0;
    for (const SwitchName& entry : kSwitches) {
        if (entry.action != ACTION_ADAPTER && entry.action != ACTION_SUPER_VGA) continue;
        int row = adapterRow(entry.adapter);
        if (row < 0 || name4(ADAPTER_FACTS[row].switchName) != entry.name) return false;
        if ((entry.action == ACTION_SUPER_VGA) != isSuperVga(entry.adapter)) return false;
        ++adapters;
    }
    return adapters == ADAPTER_COUNT;
}
static_assert(switchesAgreeWithTable(), "an adapter switch differs from ADAPTER_FACTS");

uint8_t foldCase(uint8_t c) { return (c >= 'a' && c <= 'z') ? uint8_t(c - 0x20) : c; }

// The decimal value of a character, or 0xFF when it is no digit.
uint8_t digitValue(uint32_t c) {
    uint8_t value = uint8_t(c - '0');
    return value <= 9 ? value : 0xFF;
}

void chooseAdapter(AdapterId adapter) {
    viewer.options.adapter = adapter;
    viewer.options.banked = isSuperVga(adapter) ? 0xFF : 0;
}

void applySwitch(const SwitchName& entry) {
    switch (entry.action) {
    case ACTION_VERSION:
        dosPrint(VERSION_TEXT);
        dosExit(0);
    case ACTION_KEEP_GRAPHICS: viewer.options.keepGraphics = 0xFF; break;
    case ACTION_KEY_ENDS_WAIT: viewer.options.keyEndsWait = 0xFFFF; break;
    case ACTION_FADE: viewer.options.fade = 0xFF; break;
    case ACTION_SUPER_VGA:
        chooseAdapter(pictureHeader().bitsPerPixel > 4 ? entry.adapter : AdapterId(ADAPTER_VGA));
        break;
    default: chooseAdapter(entry.adapter); break;
    }
}

// "/Wnn": one or two digits right after "/W"; the window's other characters
// are passed over.
void applyWait(uint32_t window) {
    uint8_t first = digitValue((window >> 16) & 0xFF);
    if (first == 0xFF) return;
    viewer.options.waitSeconds = first;
    uint8_t second = digitValue(window >> 24);
    if (second != 0xFF) viewer.options.waitSeconds = uint16_t(first * WAIT_MULTIPLIER + second);
}

}  // namespace

void parseSwitches() {
    viewer.options.adapter = ADAPTER_NONE;
    uint16_t psp = dosGetPsp();
    uint16_t length = farRead8(psp, 0x80);
    for (uint16_t p = 0; p < length;) {
        uint8_t c = farRead8(psp, uint16_t(0x81 + p));
        if (c != '/' && c != '?') {
            ++p;
            continue;
        }
        // Characters past the end of the tail never complete a switch: they
        // count as 0, which equals no letter of any name and is no digit.
        uint32_t window = 0;
        for (uint16_t i = 0; i < 4; ++i) {
            uint32_t folded = (uint16_t(p + i) < length) ? foldCase(farRead8(psp, uint16_t(0x81 + p + i))) : 0;
            window |= folded << (8 * i);
        }
        if (c == '?') {
            dosPrint(USAGE_TEXT);
            dosPrint(VERSION_TEXT);
            dosExit(0);
        }
        if ((window & 0xFFFF) == (name4("/W  ") & 0xFFFF)) {
            applyWait(window);
        } else {
            for (const SwitchName& entry : kSwitches) {
                if (entry.name == window) {
                    applySwitch(entry);
                    break;
                }
            }
        }
        p = uint16_t(p + 4);
    }
}
