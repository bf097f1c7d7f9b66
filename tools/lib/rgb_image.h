// The true-colour picture that every stage of `picexe make` hands on: the
// loader delivers it at the size the picture will have, the maker places,
// quantises and codes it. Nothing here depends on how it was loaded.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

// A picture in 8-bit red, green, blue, row-major, three bytes a pixel.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};

// The largest picture picexe makes: a side must fit the picture header's
// signed 16-bit fields, and the whole must stay within a bounded amount of
// memory (at most about 200 MB while it is quantised and coded). The source
// may be larger: these apply to what is kept after fitting.
enum : int { MAX_IMAGE_SIDE = 32767 };
enum : uint32_t { MAX_IMAGE_PIXELS = 16u * 1024 * 1024 };

// The colour 0xRRGGBB written as six hexadecimal digits (a leading '#' is
// allowed); false for anything else.
bool parseRgbHex(const std::string& text, uint32_t& colour);
