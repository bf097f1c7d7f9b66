// The VESA BIOS Extension (VBE 1.2) of the model's VESA card: functions
// 4F00h-4F05h through interrupt 0x10, and the window function in the video
// ROM that a far call reaches. The knobs of VesaKnobs (card_config.h) make it
// answer the way odd BIOSes do. See vesa_bios.cpp.
#pragma once

#include <stdint.h>

enum : uint16_t {
    VESA_ROM_OEM_STRING = 0x0100,   // C000:0100 "..." (OemStringPtr)
    VESA_ROM_WINDOW_FUNCTION = 0x0300,  // C000:0300 (WinFuncPtr)
    VESA_ROM_MODE_LIST = 0x0400,    // C000:0400 (VideoModePtr)
};
