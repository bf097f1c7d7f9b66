// The scan-line decoder. No line buffer: every byte goes straight to video
// memory. Run-length lines are counted down rather than up, so that a line
// of any length (a header's 0 or 0xFFFF included) writes at most storeLength
// bytes and its last run is always read whole.
#include "picture/scanline_decoder.h"

#include "adapters/bank_select.h"
#include "control/viewer_data.h"
#include "picture/layout.h"
#include "platform/platform.h"

namespace {

uint16_t toStore;    // bytes of the line still to be written
uint16_t toProduce;  // bytes of the line still to come out of its code
uint8_t runValue;    // the byte of the code just read

void beginLine() {
    toStore = viewer.line.storeLength;
    toProduce = viewer.line.lineLength;
}

// Reads one code: a literal (one byte) or a run (two bytes, 0 to 63 copies).
// Returns how many of its bytes are to be written; runValue is the byte.
uint16_t nextCode() {
    uint16_t at = viewer.sourceOffset;
    uint8_t value = sourceByte(at++);
    uint16_t count = 1;
    if ((value & RUN_MARK) == RUN_MARK) {
        count = value & RUN_COUNT_MASK;
        value = sourceByte(at++);
        if (!(count | (at >> 1))) toProduce = 0;  // as in decodeLine
    }
    viewer.line.lineAdvance = uint16_t(viewer.line.lineAdvance + (at - viewer.sourceOffset));
    viewer.sourceOffset = at;
    runValue = value;

    // Surplus beyond the screen edge is decoded and dropped; a run that
    // reaches past the line's end finishes the line.
    uint16_t written = count < toStore ? count : toStore;
    toStore = uint16_t(toStore - written);
    toProduce = count < toProduce ? uint16_t(toProduce - count) : 0;
    return written;
}

// After a byte written at destination - 1: the window's last byte moves the
// bank on, and the next byte goes to the window's start.
inline uint16_t bankStep(uint16_t destination) {
    destination &= viewer.windowMask;
    if (!destination) selectBank(uint16_t(viewer.currentBank + 1));
    return destination;
}

bool runLength() { return pictureHeader().encoding == ENCODING_RUN_LENGTH; }

}  // namespace

void copyLine(uint16_t destination) {
    copySourceToVideo(viewer.sourceOffset, destination, viewer.line.storeLength);
    viewer.sourceOffset = uint16_t(viewer.sourceOffset + viewer.line.lineLength);
}

// The plain run-length line, the hot loop of the whole program: its counts
// stay in registers, a literal is one store and a run one string fill.
void decodeLine(uint16_t destination) {
    uint16_t at = viewer.sourceOffset;
    uint16_t store = viewer.line.storeLength;
    uint16_t produce = viewer.line.lineLength;
    do {
        uint8_t value = sourceByte(at++);
        if ((value & RUN_MARK) != RUN_MARK) {
            // A literal, the commonest code of a photo-like picture.
            if (store) {
                --store;
                videoWrite8(destination++, value);
            }
            if (produce <= 1) break;
            --produce;
            continue;
        }
        uint16_t count = value & RUN_COUNT_MASK;
        value = sourceByte(at++);
        // A run of 0 whose code ends past offset 0xFFFF (at is then 0 or 1)
        // ends the line: read round and round its 64 KB, a window of nothing
        // but runs of 0 would never give a byte. No line within the 64 KB a
        // line's code may take gets here.
        if (!(count | (at >> 1))) break;
        produce = count < produce ? uint16_t(produce - count) : 0;
        if (count > store) count = store;
        store = uint16_t(store - count);
        if (count == 1) videoWrite8(destination++, value);
        else destination = fillVideo(destination, value, count);
    } while (produce);
    viewer.line.lineAdvance = uint16_t(viewer.line.lineAdvance + (at - viewer.sourceOffset));
    viewer.sourceOffset = at;
}

void copyLineCrossing(uint16_t destination) {
    uint16_t from = viewer.sourceOffset;
    for (uint16_t n = viewer.line.storeLength; n; --n) {
        videoWrite8(destination++, sourceByte(from++));
        destination = bankStep(destination);
    }
    viewer.sourceOffset = uint16_t(viewer.sourceOffset + viewer.line.lineLength);
}

void decodeLineCrossing(uint16_t destination) {
    beginLine();
    do {
        for (uint16_t n = nextCode(); n; --n) {
            videoWrite8(destination++, runValue);
            destination = bankStep(destination);
        }
    } while (toProduce);
}

void outputLine(uint16_t destination) {
    if (runLength()) decodeLine(destination);
    else copyLine(destination);
}

void outputBankedLine(const BankedLine& line) {
    selectBank(line.bank);
    // A line that ends inside its bank takes the plain variants, with no
    // check per byte.
    if (line.mayCross) {
        if (runLength()) decodeLineCrossing(line.offset);
        else copyLineCrossing(line.offset);
    } else {
        outputLine(line.offset);
    }
}
