// Display adapter codes, the screen geometry and the table of line addresses.
#pragma once

#include <stdint.h>

// The run's display adapter. Each super VGA code is also the BIOS (or VBE)
// mode number of that card's 640x480 mode in 256 colours.
typedef uint16_t AdapterId;
enum : AdapterId {
    ADAPTER_NONE = 0xFFFF,
    ADAPTER_CGA = 0x0001,
    ADAPTER_EGA = 0x0003,
    ADAPTER_HERCULES = 0x0007,
    ADAPTER_VGA = 0x0009,
    ADAPTER_TSENG = 0x002E,
    ADAPTER_OAK = 0x0053,
    ADAPTER_TRIDENT = 0x005D,
    ADAPTER_PARADISE = 0x005F,
    ADAPTER_ATI = 0x0062,
    ADAPTER_VESA = 0x0101,
};

// True for the six adapters drawn through 64 KB banks. Written out as
// comparisons, the DOS program's shortest form; adapters/adapter_table.h
// holds it to the adapters' table when the program is compiled.
constexpr bool isSuperVga(AdapterId adapter) {
    return adapter == ADAPTER_TSENG || adapter == ADAPTER_OAK || adapter == ADAPTER_TRIDENT ||
           adapter == ADAPTER_PARADISE || adapter == ADAPTER_ATI || adapter == ADAPTER_VESA;
}

// True where the palette is a VGA DAC's (the fades need one), and for
// ADAPTER_NONE; held to the adapters' table like isSuperVga.
constexpr bool paletteInDac(AdapterId adapter) {
    return adapter != ADAPTER_CGA && adapter != ADAPTER_EGA && adapter != ADAPTER_HERCULES;
}

struct DisplayGeometry {
    uint16_t screenWidth;         // pixels per screen line
    uint16_t screenLines;         // lines on the screen
    uint16_t screenBytesPerLine;  // bytes of one line (of one plane in planar modes)
    uint16_t videoSegment;        // 0xA000, 0xB000 or 0xB800
};

// Where a line starts on a banked adapter.
struct BankedLine {
    uint16_t offset;   // within the window at videoSegment
    uint8_t bank;      // bank (64 KB, or a smaller VESA window's size) holding the line's first byte
    uint8_t mayCross;  // nonzero: the line may run past the end of its bank
};
static_assert(sizeof(BankedLine) == 4, "bank and mayCross form one word");

// The most lines a screen has (every super VGA mode and mode 12h).
enum : uint16_t { LINE_TABLE_ENTRIES = 480 };

// How the screen lines lie in video memory: the mode set fills it, and the
// drawing loop works out each line's start from it as it goes down the
// screen (LineWalk), instead of reading a table of 480 starts (960 or 1,920
// bytes) built beforehand. Line y starts at address bytesPerLine *
// (y >> interleave) + 0x2000 * (y AND (2^interleave - 1)) of the mode's
// memory; on banked adapters the address bits from bankShift up are the
// bank, the ones of offsetMask the offset in the window.
struct LineTable {
    uint16_t bytesPerLine;  // from one line to the next of its 8 KB bank
    uint16_t lines;         // lines that have a start; any line below them starts at 0
    uint16_t crossBound;    // banked: a line from this offset on may reach its bank's end
    uint16_t offsetMask;    // a bank's size - 1: 0xFFFF, less for a smaller VESA window
    uint8_t interleave;     // log2 of the 8 KB banks the lines are spread over (CGA 1, Hercules 2)
    uint8_t bankShift;      // log2 of a bank's size: 16 for 64 KB
};

enum : uint16_t { NO_BANK = 0xFFFF };
