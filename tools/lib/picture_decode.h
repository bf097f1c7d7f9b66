// Reading the coded lines of a self-executing picture on the host, on their
// own terms: a decoder that shares nothing with the viewer's, for taking
// pictures out of their files and for checking files made by picexe.
#pragma once

#include <stdint.h>

#include <array>

#include <string>
#include <vector>

#include "picture/layout.h"

// How the viewer reads each line of a picture: `planes` plane lines of
// `planeBytes` bytes each (one plane for 1 bit and for more than 4 bits).
struct LineLayout {
    int planes = 1;
    int planeBytes = 0;
    bool runLength = false;
};
// False with a reason for a header that describes no picture this decoder
// can read: bitsPerPixel of 0 or below, a width or height of 0 or below, or
// a negative bytesPerLine where the lines are bytesPerLine long.
bool lineLayout(const PictureHeader& header, LineLayout& layout, std::string* error);

// The code length of each line, as far as the data holds whole lines.
struct DataWalk {
    int linesWhole = 0;                 // lines whose code lies wholly in the data
    std::vector<uint32_t> lineBytes;    // code length of each whole line
    uint64_t bytesUsed = 0;             // code bytes of the whole lines
    uint64_t bytesMissing = 0;          // exact for stored lines; for
                                        // run-length lines the least that
                                        // could code the rest
};
DataWalk walkPictureData(const PictureHeader& header, const LineLayout& layout, const std::vector<uint8_t>& data);

// The whole picture, every line and every pixel of `width`, as palette
// indices (1 bit: 0 or 1). False with a reason when the data ends before
// the last line, or the picture has more than `maxPixels` pixels.
struct DecodedPicture {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    std::vector<uint8_t> indices;
};
bool decodePicture(const PictureHeader& header, const std::vector<uint8_t>& data, uint64_t maxPixels,
                   DecodedPicture& picture, std::string* error);

// What the viewer can load and walk. DOS loads the whole file but its
// 512-byte header into conventional memory: 640 KB less what DOS, its
// drivers and the program segment prefix need, for which 40 KB is kept
// free. The source cursor of the drawing loop reaches each line through a
// 16-bit offset that starts below 16 (0x2970 for the first line), so one
// line's code, and any two lines' in a row, must stay within 64 KB.
enum : uint32_t {
    VIEWER_MAX_LOAD_IMAGE_BYTES = 600 * 1024,
    VIEWER_MAX_FIRST_LINE_BYTES = 54928,
    VIEWER_MAX_TWO_LINES_BYTES = 65521,
};

// Empty when the viewer can load a file of `fileBytes` bytes whose lines
// take `lineBytes` bytes of code each; otherwise one sentence saying why not.
std::string viewerLimitProblem(uint64_t fileBytes, const std::vector<uint32_t>& lineBytes);

// The fewest code bytes that `height` lines of a picture can take:
// exact for stored lines, the all-runs best case for run-length lines.
uint64_t leastDataBytes(const LineLayout& layout, int height);

// 1234567 as "1,234,567".
std::string withThousands(uint64_t value);

// The colours a decoded picture shows in, as an indexed PNG takes them:
// black and white for 1 bit, which uses no palette; the first 2^bits
// entries of the picture's palette for planes; all 256 above 4 bits.
// `pngDepth` is the PNG bit depth that holds the indices.
struct PictureColours {
    std::array<uint8_t, 768> palette{};
    int colours = 256;
    int pngDepth = 8;
};
PictureColours pictureColours(int bitsPerPixel, const std::array<uint8_t, 768>& palette);
