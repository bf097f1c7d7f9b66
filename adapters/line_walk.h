// The screen lines from the top, one after another, by the LineTable
// (adapters/adapter_types.h) that the mode set filled.
#pragma once

#include <stdint.h>

#include "adapters/adapter_types.h"
#include "control/viewer_data.h"

struct LineWalk {
    uint32_t address = 0;  // of the current line's first byte
    uint32_t row = 0;      // of the first line of its group of 8 KB banks
    uint16_t inBank = 0;   // the line's 8 KB bank: y AND (2^interleave - 1)
    uint16_t y = 0;        // the current line

    // Where the current line starts: its offset in the video segment, its
    // bank (0 on linear adapters) and whether it may run past the bank's end
    // (never on linear ones). A line below the table's lines starts at
    // offset 0 of bank 0.
    bool inTable() const { return y < viewer.lineTable.lines; }
    uint16_t offset() const { return inTable() ? uint16_t(uint16_t(address) & viewer.lineTable.offsetMask) : 0; }
    uint8_t bank() const { return inTable() ? uint8_t(address >> viewer.lineTable.bankShift) : 0; }
    bool mayCross() const { return inTable() && offset() >= viewer.lineTable.crossBound; }
    BankedLine start() const { return BankedLine{offset(), bank(), uint8_t(mayCross() ? 0xFF : 0)}; }

    // From one line's start to the next's while the lines are evenly spaced.
    uint16_t pitch() const { return inTable() ? viewer.lineTable.bytesPerLine : 0; }
    // How many lines from this one on (at least 1, this one not crossing)
    // lie pitch() apart in this line's bank without reaching its end: the
    // lines that one batch of the decoder can draw.
    uint16_t plainLines() const {
        const LineTable& table = viewer.lineTable;
        if (!inTable()) return 0xFFFF;  // all at offset 0 of bank 0
        if (table.interleave) return 1;
        uint16_t inTableLeft = uint16_t(table.lines - y);
        uint16_t pitch = table.bytesPerLine;
        if (!pitch) return inTableLeft;
        uint16_t room = uint16_t(table.crossBound - offset());
        uint16_t count = uint16_t(room / pitch + (room % pitch != 0));
        return count < inTableLeft ? count : inTableLeft;
    }
    // `count` lines on: next() that many times.
    void skip(uint16_t count) {
        if (viewer.lineTable.interleave) {
            for (; count; --count) next();
            return;
        }
        y = uint16_t(y + count);
        address += uint32_t(count) * viewer.lineTable.bytesPerLine;
        row = address;
    }

    void next() {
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
