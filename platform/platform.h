// The PC platform: every DOS, BIOS, port and memory operation the viewer uses.
//
// Two targets implement this one set of names:
//   platform/dos/platform_dos.h     inline assembly, for the real-mode program
//   platform/host/platform_host.h  calls into the software model of the PC
// The rest of the viewer includes this header only and never knows which.
//
// Conventions shared by both implementations:
//   - Segments and offsets are real-mode 16-bit values; a far byte is at
//     segment * 16 + offset.
//   - The "source" segment is where the picture's coded lines are read from
//     (a segment register of its own on DOS); the "video" segment is where
//     decoded bytes go (another segment register). Offsets into both wrap at
//     64 KB.
//   - BIOS results are handed back as return values; nothing is read from
//     the registers a call was given.
#pragma once

#include <stdint.h>

#include "platform/far_pointer.h"

struct PictureHeader;

// Points the host tools may want to observe. Free on DOS.
enum TraceEvent : uint8_t {
    TRACE_DRAWN = 1,          // the picture is drawn (before any fade-in)
    TRACE_DISPLAY_ENDED = 2,  // the wait is over (before fade-out and text mode)
    TRACE_DAC_UPLOADED = 3,   // one upload of DAC entries finished
    TRACE_WAIT_STARTED = 4,   // the picture is shown and the wait begins
};

// Many run-length lines through one call of the line decoder
// (decodeRunLengthLines): line k starts at destination + k * pitch and its
// code where line k - 1's ended. After each line the source moves on as the
// drawing loop's cursor does: the segment by the line start's offset / 16,
// the offset to (start AND 15) + the line's code length.
struct LineBatch {
    uint16_t segment;      // in: where the first line's code starts; out: the cursor after the last line
    uint16_t offset;
    uint16_t destination;  // the first line's start in the video segment; out: the start after the last
    uint16_t pitch;        // from one line's start to the next
    uint16_t lines;        // lines to draw, at least 1; out: 0, or (host) the lines left when the file ended
    uint16_t planeEnd;     // 0: one plane; else 1 << planes: each line once per plane through map mask bit k
    uint16_t storeLength;  // bytes of each (plane) line written
    uint16_t lineLength;   // bytes each (plane) line decodes to
    uint16_t end;          // out: the source offset after the last line's code
    uint16_t lineLoop;     // the DOS routine's own: the address of the loop it draws the batch's lines with
};

#ifdef PICSTUB_DOS
#include "platform/dos/platform_dos.h"
#else
#include "platform/host/platform_host.h"
#endif
