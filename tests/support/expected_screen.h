// What the monitor should show after a picture is drawn: computed from the
// picture's pixels and palette by the display rules alone (mode size, colour
// rules of each adapter), without any of the viewer's code.
#pragma once

#include <stdint.h>

#include <string>

#include "adapters/adapter_types.h"
#include "model/video_card.h"
#include "tools/lib/picture_file.h"

// The screen (native size, 0xRRGGBB) once the picture is drawn and its
// colours are on show (after the fade-in, with /FAD). False for an adapter
// that refuses the picture.
bool expectedScreen(const PictureSpec& spec, AdapterId adapter, ScreenImage& screen);

// 6-bit DAC component as the monitor shows it: (v << 2) | (v >> 4).
uint8_t dacLevel(uint8_t sixBits);
// The gun level that an EGA palette register shows for one 8-bit component
// of the picture's palette: 0x00, 0x55, 0xAA or 0xFF.
uint8_t egaLevel(uint8_t component);

// The first pixel where two screens differ, as text ("" when equal).
std::string screenDifference(const ScreenImage& expected, const ScreenImage& actual);
