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
// bank on.
inline void bankStep(uint16_t destination) {
    if (!destination) selectBank(uint16_t(viewer.currentBank + 1));
}

bool runLength() { return pictureHeader().encoding == ENCODING_RUN_LENGTH; }

}  // namespace

void copyLine(uint16_t destination) {
    copySourceToVideo(viewer.sourceOffset, destination, viewer.line.storeLength);
    viewer.sourceOffset = uint16_t(viewer.sourceOffset + viewer.line.lineLength);
}

// The plain run-length line, the hot loop of the whole program: one
// platform routine decodes it.
void decodeLine(uint16_t destination) {
    uint16_t from = viewer.sourceOffset;
    uint16_t at = decodeRunLength(from, destination, viewer.line.storeLength, viewer.line.lineLength);
    viewer.line.lineAdvance = uint16_t(viewer.line.lineAdvance + (at - from));
    viewer.sourceOffset = at;
}

void copyLineCrossing(uint16_t destination) {
    uint16_t from = viewer.sourceOffset;
    for (uint16_t n = viewer.line.storeLength; n; --n) {
        videoWrite8(destination++, sourceByte(from++));
        bankStep(destination);
    }
    viewer.sourceOffset = uint16_t(viewer.sourceOffset + viewer.line.lineLength);
}

void decodeLineCrossing(uint16_t destination) {
    beginLine();
    do {
        for (uint16_t n = nextCode(); n; --n) {
            videoWrite8(destination++, runValue);
            bankStep(destination);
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
