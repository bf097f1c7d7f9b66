// The drawing loop. The SourceCursor (viewer.source) points at the current
// line's code; it is normalised once per line, so that the offset stays
// small and a line's code can be read through the 16-bit offset alone.
#include "picture/draw.h"

#include "adapters/bank_select.h"
#include "adapters/line_walk.h"
#include "adapters/ports.h"
#include "control/viewer_data.h"
#include "picture/layout.h"
#include "picture/scanline_decoder.h"
#include "platform/platform.h"

void drawPicture() {
    const PictureHeader& header = pictureHeader();
    const int16_t bits = header.bitsPerPixel;
    const bool planar = bits != 1 && bits <= 4;

    // Per-line counts. Lengths are unsigned: a negative bytesPerLine or width
    // is a huge line of which no more than screenBytesPerLine is written.
    uint16_t lineLength = uint16_t(header.bytesPerLine);
    uint16_t advance = lineLength;
    if (planar) {
        lineLength = uint16_t(header.width + 7) >> 3;
        advance = uint16_t(lineLength * bits);
    }
    uint16_t storeLength = viewer.geometry.screenBytesPerLine;
    if (lineLength < storeLength) storeLength = lineLength;
    viewer.line.lineLength = lineLength;
    viewer.line.storeLength = storeLength;
    viewer.line.lineAdvance = advance;

    SourceCursor& cursor = viewer.source;
    cursor.segment = imageSegment();
    cursor.offset = header.dataOffset;
    uint16_t linesLeft = uint16_t(header.height);
    if (!linesLeft) return;

    const bool runLength = header.encoding == ENCODING_RUN_LENGTH;
    const bool banked = viewer.options.banked;
    // Run-length lines go to the decoder in batches of lines that lie evenly
    // spaced inside one bank, each batch one call; the others line by line.
    // A bitsPerPixel of 0 or below has no planes (and is refused by the
    // mode set anyway): its lines take the line-by-line path, which draws
    // nothing of them.
    const bool batched = runLength && (!planar || bits > 1);
    LineBatch batch;
    batch.planeEnd = planar && batched ? uint16_t(1 << bits) : 0;
    batch.storeLength = storeLength;
    batch.lineLength = lineLength;
    setVideoSegment(viewer.geometry.videoSegment);
    for (LineWalk walk; walk.y < viewer.geometry.screenLines;) {
        if (batched && !walk.mayCross()) {
            uint16_t count = walk.plainLines();
            uint16_t screenLeft = uint16_t(viewer.geometry.screenLines - walk.y);
            if (count > screenLeft) count = screenLeft;
            if (count > linesLeft) count = linesLeft;
            if (banked) {
                uint8_t bank = walk.bank();
                if (bank != viewer.currentBank) selectBank(bank);
            }
            batch.segment = cursor.segment;
            batch.offset = cursor.offset;
            batch.destination = walk.offset();
            batch.pitch = walk.pitch();
            batch.lines = count;
            decodeRunLengthLines(batch);
            cursor.segment = batch.segment;
            cursor.offset = batch.offset;
            // A file cut short ends the picture with its last whole line
            // start (the host's decoder stops there).
            if (batch.lines) return;
            linesLeft = uint16_t(linesLeft - count);
            if (!linesLeft) return;
            walk.skip(count);
            continue;
        }

        // A file cut short ends the picture with its last whole line start.
        if (sourceExhausted(cursor.segment, cursor.offset)) return;
        setSourceSegment(cursor.segment);
        viewer.sourceOffset = cursor.offset;
        if (runLength) viewer.line.lineAdvance = 0;
        if (banked) {
            outputBankedLine(walk.start());
        } else if (!planar) {
            outputLine(walk.offset());
        } else {
            // One plane line after another, each through its map mask bit,
            // all to the line's start.
            uint16_t destination = walk.offset();
            for (int16_t plane = 0; plane < bits; ++plane) {
                setMapMask(uint8_t(1 << plane));
                outputLine(destination);
            }
            setMapMask(0x0F);
        }
        cursor.segment = uint16_t(cursor.segment + (cursor.offset >> 4));
        cursor.offset = uint16_t((cursor.offset & 0x0F) + viewer.line.lineAdvance);
        if (!--linesLeft) return;
        walk.next();
    }
}
