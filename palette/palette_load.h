// Loading the picture's colours into the display hardware: the VGA DAC
// (256 entries, or 16 through the BIOS with an identity attribute map) and
// the EGA palette registers (graded colour codes).
#pragma once

#include <stdint.h>

enum : uint16_t {
    PALETTE_ENTRIES = 256,
    PALETTE_ENTRY_BYTES = 3,     // red, green, blue
};

// Waits while the display is in vertical retrace, sets the PEL mask to 0xFF
// and writes entries 0 to count - 1 (at most 256) of a 768-byte palette to
// the DAC, each component shifted right by 2.
void writeDacEntries(const uint8_t* source, uint16_t count);

// All 256 DAC entries from the colour source: FadeBuffer with /FAD (black
// until the fade-in), else the picture's palette.
void loadDac();

// Sixteen colours for EGA mode 0x10 and VGA mode 0x12. VGA: DAC registers
// 0-15 from the colour source and palette registers n -> n, through the
// BIOS. Any other adapter: palette registers 0-15 get the EGA colour codes
// of the picture's entries 0-15.
void loadSixteenColours();

// The EGA colour code (bits 0-2 blue, green, red at two thirds; bits 3-5 at
// one third) nearest to one palette entry.
uint8_t egaColourCode(const uint8_t* entry);
