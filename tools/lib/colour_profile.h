// Converting pixels that an embedded ICC profile describes to sRGB, the
// colours every card's palette is worked out in. The conversion is
// colorimetric (relative to the white point, no black point scaling):
// colours inside sRGB keep their look, wider ones are clipped to it. The
// loader and the web page both convert here, so that both give the same
// pixels for the same picture.
#pragma once

#include <stddef.h>
#include <stdint.h>

enum class PixelLayout {
    rgb8,    // three bytes a pixel
    rgba8,   // four, the last alpha (kept as it is)
    rgb16,   // three 16-bit samples a pixel, in the machine's byte order
    rgba16,  // four, the last alpha
};

// Converts `count` pixels in place. False, with the pixels untouched, when
// the profile cannot be read or does not describe RGB colours.
bool convertToSrgb(void* pixels, size_t count, PixelLayout layout, const uint8_t* profile, size_t profileBytes);
