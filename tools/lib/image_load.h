// Loading the PNG pictures that picexe turns into self-executing pictures,
// and writing the indexed PNGs it extracts from them.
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

// The largest picture picexe handles, checked against the PNG's IHDR before
// anything is allocated: a side must fit the picture header's signed 16-bit
// fields, and the whole must stay within a bounded amount of memory (at most
// about 200 MB while it is loaded, resized and quantised).
enum : int { MAX_IMAGE_SIDE = 32767 };
enum : uint32_t { MAX_IMAGE_PIXELS = 16u * 1024 * 1024 };

enum class LoadStatus {
    ok,
    cannotOpen,  // missing or unreadable file
    badData,     // not a PNG, corrupt or cut short
    tooLarge,    // beyond MAX_IMAGE_SIDE or MAX_IMAGE_PIXELS
};

// Reads a PNG of any kind: 1 to 16 bits, grey, palette, RGB, with or without
// alpha (a tRNS chunk included). 16-bit samples are scaled to 8 bits; alpha
// is flattened onto `background` (0xRRGGBB). On failure `error` says why in
// one line, without the path.
LoadStatus loadPng(const std::string& path, uint32_t background, RgbImage& image, std::string* error);

// Writes an indexed PNG of `bitDepth` 1, 2, 4 or 8 bits with the first
// `colours` entries of `palette` (red, green, blue) into `png`. `indices`
// holds one entry number a pixel, row-major.
bool encodeIndexedPng(int width, int height, int bitDepth, const uint8_t* palette, int colours,
                      const std::vector<uint8_t>& indices, std::vector<uint8_t>& png, std::string* error);

// The colour 0xRRGGBB written as six hexadecimal digits; false for anything else.
bool parseRgbHex(const std::string& text, uint32_t& colour);
