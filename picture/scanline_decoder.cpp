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

// The window's last byte is written: the next bank follows it.
void nextBank() { selectBank(uint16_t(viewer.currentBank + 1)); }

bool runLength() { return pictureHeader().encoding == ENCODING_RUN_LENGTH; }

}  // namespace

void copyLine(uint16_t destination) {
    copySourceToVideo(viewer.sourceOffset, destination, viewer.line.storeLength);
    viewer.sourceOffset = uint16_t(viewer.sourceOffset + viewer.line.lineLength);
}

// The hot loop of the whole program: one platform routine decodes the line.
uint16_t runLengthLine(uint16_t from, uint16_t destination, bool crossing) {
    const LineCounts& line = viewer.line;
    if (crossing) return decodeRunLengthCrossing(from, destination, line.storeLength, line.lineLength, nextBank);
    return decodeRunLength(from, destination, line.storeLength, line.lineLength);
}

namespace {

void addLine(uint16_t at) {
    viewer.line.lineAdvance = uint16_t(viewer.line.lineAdvance + (at - viewer.sourceOffset));
    viewer.sourceOffset = at;
}

}  // namespace

void decodeLine(uint16_t destination) { addLine(runLengthLine(viewer.sourceOffset, destination, false)); }

void copyLineCrossing(uint16_t destination) {
    uint16_t from = viewer.sourceOffset;
    uint16_t store = viewer.line.storeLength;
    // Bytes from the destination to the window's end; 0 stands for the
    // whole window, which no line fills.
    uint16_t room = uint16_t(-destination);
    if (room && store >= room) {
        copySourceToVideo(from, destination, room);
        nextBank();
        from = uint16_t(from + room);
        store = uint16_t(store - room);
        destination = 0;
    }
    copySourceToVideo(from, destination, store);
    viewer.sourceOffset = uint16_t(viewer.sourceOffset + viewer.line.lineLength);
}

void decodeLineCrossing(uint16_t destination) { addLine(runLengthLine(viewer.sourceOffset, destination, true)); }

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
