// The viewer's one data area: every variable of a run. Nothing is allocated;
// each table and buffer has a fixed size and starts with the values below,
// which is also how they stand in every self-executing picture.
#pragma once

#include <stdint.h>

#include "adapters/adapter_types.h"
#include "picture/layout.h"
#include "platform/platform.h"

enum : uint16_t { WAIT_FOR_KEY = 0xFFFF };

// The run's settings, filled from the command tail. Flags hold 0 or all ones
// and are only tested for zero.
struct ViewerOptions {
    AdapterId adapter = ADAPTER_NONE;
    uint8_t banked = 0;        // the LineTable gives banked lines (BankedLine)
    uint8_t keepGraphics = 0;  // /DIS
    uint8_t fade = 0;          // /FAD
    uint16_t waitSeconds = WAIT_FOR_KEY;  // /Wnn: 0..99
    uint16_t keyEndsWait = 0;  // /KEY
};

// Counts of the line being decoded, set up by the drawing loop.
struct LineCounts {
    uint16_t lineLength;   // bytes one line (plane line) decodes to
    uint16_t storeLength;  // of those, how many are written to video memory
    uint16_t lineAdvance;  // source bytes the current line uses
};

struct ViewerData {
    ViewerOptions options;
    volatile uint8_t exitKey = 0;            // exit code of a run that showed the picture
    volatile uint16_t tickCountdown = 0;     // timer ticks left in a timed wait
    FarPointer savedTickVector = {0, 0};     // interrupt 0x1C vector found at the wait's start

    DisplayGeometry geometry = {0, 0, 0, 0};
    LineTable lineTable = {0, 0, 0, 0, 0, 0};
    uint16_t currentBank = NO_BANK;          // bank last selected
    uint16_t atiExtendedPort = 0;            // ATI extended register index port
    uint16_t granularityShift = 0;           // VESA: bank number to window position
    FarPointer vbeWindowFunction = {0, 0};   // VESA: the mode's window function; segment 0: none
    uint16_t bankBelow = 0;                  // 64 KB less the bank's size (a VESA window may be smaller)

    LineCounts line = {0, 0, 0};
    SourceCursor source = {0, 0};            // where the current line's code begins
    uint16_t sourceOffset = 0;               // the decoder's next source byte, in source.segment
    // One area for the tables and buffers of the run's stages, each live in
    // a stage of its own, each filled whole (as far as it is read) before it
    // is read:
    //   functionalityInfo, vbeInfo: the detection and the VESA mode set;
    //   fadeBuffer: the DAC loads of a run with /FAD (black), in the mode
    //     set, and the fades after the drawing;
    //   vbeModeInfo: the VESA mode set, after its DAC load.
    union {
        uint8_t fadeBuffer[768] = {};        // working palette of the fades
        uint8_t vbeInfo[256];                // VbeInfoBlock
        uint8_t vbeModeInfo[256];            // ModeInfoBlock of mode 0x0101
        uint8_t functionalityInfo[64];       // BIOS functionality/state, not read
    };
};

extern ViewerData viewer;
