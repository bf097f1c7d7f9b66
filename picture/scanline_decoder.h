// The scan-line decoder: one line, or one plane line, of PictureData decoded
// straight into video memory. The source is read at viewer.sourceOffset in
// the source segment (setSourceSegment) and left after the line's code; the
// destination is an offset in the video segment (setVideoSegment). Only the
// first viewer.line.storeLength of the line's viewer.line.lineLength bytes
// are written.
#pragma once

#include <stdint.h>

#include "adapters/adapter_types.h"

// Run-length code: a byte with both top bits set is a run of (b AND 0x3F)
// copies of the byte after it; any other byte stands for itself.
enum : uint8_t {
    RUN_MARK = 0xC0,
    RUN_COUNT_MASK = 0x3F,
};

// A line on a linear adapter: decodeLine for run-length pictures, else
// copyLine.
void outputLine(uint16_t destination);

// A stored line: storeLength bytes as one block move; the source moves on
// by lineLength.
void copyLine(uint16_t destination);

// A run-length line: codes are read until lineLength bytes have come out,
// the last run whole; every source byte read is added to lineAdvance.
void decodeLine(uint16_t destination);

// As copyLine and decodeLine, for a line that may reach its bank's end. The
// destination is raised by viewer.bankBelow and the video segment lowered
// to match (outputBankedLine does both), so that the bank's last byte is at
// offset 0xFFFF; after that byte the next bank is mapped
// (selectBank(currentBank + 1)) and the line goes on at the window's start.
void copyLineCrossing(uint16_t destination);
void decodeLineCrossing(uint16_t destination);

// A line on a banked adapter: its bank first, then the variant its entry
// and the picture's encoding call for.
void outputBankedLine(const BankedLine& line);

