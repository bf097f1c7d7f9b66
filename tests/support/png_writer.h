// Writing test PNGs of every kind the picture loader takes.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

struct TestPng {
    int width = 0;
    int height = 0;
    int colorType = 2;  // PNG_COLOR_TYPE_*: 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
    int bitDepth = 8;
    bool interlaced = false;
    // Samples row-major, channels interleaved, each at bitDepth (palette:
    // one index a pixel).
    std::vector<uint16_t> samples;
    std::vector<uint8_t> palette;  // red, green, blue a palette entry
    std::vector<uint8_t> alphas;   // tRNS of the palette entries, if any
};

// True when the file was written.
bool writeTestPng(const std::string& path, const TestPng& png);

// An 8-bit RGB PNG from three bytes a pixel.
bool writeRgbPng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb);
