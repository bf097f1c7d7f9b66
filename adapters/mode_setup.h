// Setting each adapter's graphics mode, its DisplayGeometry and its LineTable,
// and the 6845 programming of the Hercules card.
#pragma once

#include <stdint.h>

enum : uint8_t { CRTC_PARAMETER_COUNT = 12 };

// Values for 6845 registers R0 to R11 of the Hercules card.
extern const uint8_t HERCULES_GRAPHICS_CRTC[CRTC_PARAMETER_COUNT];  // 720 x 348 graphics
extern const uint8_t HERCULES_TEXT_CRTC[CRTC_PARAMETER_COUNT];      // 80 x 25 text

// Sets the Hercules mode control port to modeControl (display off), programs
// R0-R11 and fills fillCount words at 0xB000:0000 with fillWord, with
// interrupts off, then switches the display on (modeControl + 0x08).
void program6845(uint8_t modeControl, const uint8_t* parameters, uint16_t fillWord, uint16_t fillCount);

// Sets the graphics mode of viewer.options.adapter for the picture, fills
// DisplayGeometry and the LineTable and loads the palette. False, with
// nothing on the display changed, when the adapter cannot show the picture;
// false too, with the adapter's text mode set again, when the BIOS did not
// set the mode (the mode read back differs, or the VBE call failed).
bool setDisplayMode();

// Puts the adapter of viewer.options.adapter back into its text mode.
void setTextMode();

// The banked LineTable: `lines` lines of bytesPerLine bytes from address 0
// of video memory on, the rest of its 480 entries at offset 0 of bank 0.
// Public for the tests.
void buildBankedTable(uint16_t bytesPerLine, uint16_t lines);

// The VESA window position shift for WinSize / WinGranularity (64 -> 6 ...
// 2 -> 1, anything else 0).
uint16_t windowShift(uint16_t windowSizeKb, uint16_t granularityKb);
