// Test pictures in the bitmap formats of DOS-era painting programs, written
// byte by byte here (the image library has no savers of its own for them).
#pragma once

#include <stdint.h>

#include <vector>

#include "tests/support/image_writer.h"

// A Windows bitmap: 24 bits a pixel, or 8 with a palette of the picture's
// colours (at most 256); rows bottom-up, each padded to four bytes.
std::vector<uint8_t> bmpFile(const TestImage& image, int bits);

// A PCX file, run-length coded: one 8-bit plane with the 256-colour palette
// after the data, or three 8-bit planes (red, green, blue) a line.
std::vector<uint8_t> pcxFile(const TestImage& image, int planes);

// A Targa file of 24 bits a pixel, top row first; run-length coded or not.
std::vector<uint8_t> tgaFile(const TestImage& image, bool runLength);
