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

// The window's last byte is written: the next bank follows it, from the
// window's start.
void nextBank() {
    selectBank(uint16_t(viewer.currentBank + 1));
    setVideoSegment(viewer.geometry.videoSegment);
}

bool pictureIsRunLength() { return pictureHeader().encoding == ENCODING_RUN_LENGTH; }

// The crossing variants step at the 16-bit offset's wrap: a window smaller
// than 64 KB is addressed from a segment below it, whose offset 0xFFFF is
// the window's last byte; nextBank goes back to the window's own segment.
// Gives the destination raised to that segment.
uint16_t lowerVideoSegment(uint16_t destination) {
    uint16_t below = viewer.bankBelow;
    setVideoSegment(uint16_t(viewer.geometry.videoSegment - (below >> 4)));
    return uint16_t(destination + below);
}

// A run-length line's code ends at codeEnd: the source goes on from there,
// and the line's code length counts towards lineAdvance.
void sourceAfterCode(uint16_t codeEnd) {
    viewer.line.lineAdvance = uint16_t(viewer.line.lineAdvance + (codeEnd - viewer.sourceOffset));
    viewer.sourceOffset = codeEnd;
}

}  // namespace

void copyLine(uint16_t destination) {
    copySourceToVideo(viewer.sourceOffset, destination, viewer.line.storeLength);
    viewer.sourceOffset = uint16_t(viewer.sourceOffset + viewer.line.lineLength);
}

// The hot loop of the whole program, one platform routine; the drawing
// loop calls it for whole batches of lines (decodeRunLengthLines).
void decodeLine(uint16_t destination) {
    sourceAfterCode(decodeRunLength(viewer.sourceOffset, destination, viewer.line.storeLength, viewer.line.lineLength));
}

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

// From a raised destination (see outputBankedLine).
void decodeLineCrossing(uint16_t destination) {
    const LineCounts& line = viewer.line;
    sourceAfterCode(decodeRunLengthCrossing(viewer.sourceOffset, destination, line.storeLength, line.lineLength,
                                            nextBank));
}

void outputLine(uint16_t destination) {
    if (pictureIsRunLength()) decodeLine(destination);
    else copyLine(destination);
}

void outputBankedLine(const BankedLine& line) {
    selectBank(line.bank);
    // A line that ends inside its bank takes the plain variants, with no
    // check per byte.
    if (line.mayCross) {
        uint16_t destination = lowerVideoSegment(line.offset);
        if (pictureIsRunLength()) decodeLineCrossing(destination);
        else copyLineCrossing(destination);
        setVideoSegment(viewer.geometry.videoSegment);
    } else {
        outputLine(line.offset);
    }
}
