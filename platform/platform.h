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

#ifdef PICSTUB_DOS
#include "platform/dos/platform_dos.h"
#else
#include "platform/host/platform_host.h"
#endif
