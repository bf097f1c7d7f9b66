// The screen lines from the top, one after another, by the LineTable
// (adapters/adapter_types.h) that the mode set filled.
#pragma once

#include <stdint.h>

#include "adapters/adapter_types.h"
#include "control/viewer_data.h"

// Inlined wherever used: the drawing loop takes them for every line, and
// a call costs more than they do.
struct LineWalk {
    uint32_t address = 0;  // of the current line's first byte
    uint32_t row = 0;      // of the first line of its group of 8 KB banks
    uint16_t inBank = 0;   // the line's 8 KB bank: y AND (2^interleave - 1)
    uint16_t y = 0;        // the current line

    // Where the current line starts: its offset in the video segment, its
    // bank (0 on linear adapters) and whether it may run past the bank's end
    // (never on linear ones). A line below the table's lines starts at
    // offset 0 of bank 0.
    [[gnu::always_inline]] bool inTable() const { return y < viewer.lineTable.lines; }
    [[gnu::always_inline]] uint16_t offset() const { return inTable() ? uint16_t(uint16_t(address) & viewer.lineTable.offsetMask) : 0; }
    [[gnu::always_inline]] uint8_t bank() const { return inTable() ? uint8_t(address >> viewer.lineTable.bankShift) : 0; }
    [[gnu::always_inline]] bool mayCross() const { return inTable() && offset() >= viewer.lineTable.crossBound; }
    BankedLine start() const { return BankedLine{offset(), bank(), uint8_t(mayCross() ? 0xFF : 0)}; }

    [[gnu::always_inline]] void next() {
        const LineTable& table = viewer.lineTable;
        ++y;
        address += 0x2000;
        if (++inBank >> table.interleave) {
            inBank = 0;
            row += table.bytesPerLine;
            address = row;
        }
    }
};

// Where screen line y starts (LineWalk::start after y steps). For the tests.
BankedLine lineStart(uint16_t y);
