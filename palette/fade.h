// Fading the VGA DAC from black to the picture's palette and back.
#pragma once

#include <stdint.h>

// 256 uploads of the levels 255, 254, ..., 0: from black to the picture's
// colours.
void fadeIn();

// 256 uploads of the levels 0, 1, ..., 255: from the picture's colours to
// black. Leaves FadeBuffer all zero.
void fadeOut();

// FadeBuffer at level 255, all black, for the loads before a fade-in: the
// area held the BIOS answers of the detection until then.
const uint8_t* blackFadeBuffer();
