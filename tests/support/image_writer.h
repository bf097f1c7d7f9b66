// Writing test pictures in the formats picexe reads, through libvips' own
// savers, from pixels the tests make.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

struct TestImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // three bytes a pixel, row-major
};

// Left half `left`, right half `right` (0xRRGGBB), `height` rows.
TestImage twoColourImage(int width, int height, uint32_t left, uint32_t right);

enum class Saved {
    plain,
    turnedRight,  // stored turned a quarter left, with the EXIF orientation 6 that turns it back
    cmyk,         // stored as CMYK with the profile that converts it back
    grey,         // stored as one grey channel
    srgbProfile,  // stored with an sRGB colour profile
    p3Profile,    // stored in the wider Display P3 colours, with their profile
};

// Writes `image` to `path`, whose suffix names the format (".jpg", ".gif",
// ".webp", ".tif", ".heic", ".png", optionally with saver options such as
// ".webp[lossless]"). True when written.
bool writeTestImage(const std::string& path, const TestImage& image, Saved how = Saved::plain);

// Writes `image` as stored with the EXIF `orientation` (1 to 8) that turns
// it upright for showing.
bool writeTestImageOriented(const std::string& path, const TestImage& image, int orientation);

// Damaged pictures: `image` saved as JPEG, PNG, GIF, WebP and TIFF, each
// cut after 40 bytes and after 120 (before its last byte when shorter),
// written into `folder` as cut40.jpg, cut120.jpg, cut40.png and so on. Their
// paths in that order; none when a picture could not be saved or read.
std::vector<std::string> writeCutTestImages(const std::string& folder, const TestImage& image);

// An SVG of the same two halves, as text.
std::string twoColourSvg(int width, int height, uint32_t left, uint32_t right);
