// Writing and reading self-executing pictures on the host: the picture
// program's side of the layout in picture/layout.h.
#pragma once

#include <stdint.h>

#include <array>
#include <string>
#include <vector>

#include "picture/layout.h"

// A picture before coding: one palette index per pixel, row-major.
struct PictureSpec {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 8;              // 1, 2, 3, 4 or 8
    bool runLength = true;             // false: stored lines
    std::array<uint8_t, 768> palette{};  // red, green, blue, 0..255
    std::vector<uint8_t> pixels;       // width * height indices (1-bit: 0 or 1)
    std::string creator = "picexe 1.0";
    int bytesPerLine = -1;             // -1: what the picture needs
};

// The DOS executable header and load image sizes of a self-executing picture.
enum : uint32_t { VIEWER_IMAGE_BYTES = IMAGE_DATA_OFFSET };

// Codes one line (or plane line) by the run-length rules: runs of up to 63,
// never past the end of the line; a byte from 0xC0 up always as a run.
std::vector<uint8_t> runLengthEncodeLine(const uint8_t* bytes, size_t count);

// The bytes of one line as the picture stores them before coding: packed
// bits for 1 bit per pixel, the plane lines one after another for 2 to 4
// bits, one byte a pixel above that. `lineBytes` is bytesPerLine for 1 and
// 8 bits (padding with zero), ignored for planes.
std::vector<uint8_t> lineBytes(const PictureSpec& spec, int y);
// bytesPerLine as the header should carry it.
int headerBytesPerLine(const PictureSpec& spec);

// All of PictureData, coded.
std::vector<uint8_t> encodePictureData(const PictureSpec& spec);

// The header record for a picture.
PictureHeader makeHeader(const PictureSpec& spec);

// A viewer load image for the host model: the jump, an empty header and
// palette, zeros elsewhere. The model runs the viewer as host code, so the
// viewer's own bytes do not matter there.
std::vector<uint8_t> hostViewerImage();

// The first 0x2970 bytes of the load image of an existing self-executing
// picture (PICSTUB.EXE itself, for instance). False with a message when the
// file is not one.
bool viewerImageFromFile(const std::vector<uint8_t>& file, std::vector<uint8_t>& image, std::string* error);

// A self-executing picture: DOS header with the size fields, the viewer
// image with header and palette filled in, then the coded data.
std::vector<uint8_t> buildPictureFile(const std::vector<uint8_t>& viewerImage, const PictureHeader& header,
                                      const std::array<uint8_t, 768>& palette, const std::vector<uint8_t>& data);
std::vector<uint8_t> buildPictureFile(const std::vector<uint8_t>& viewerImage, const PictureSpec& spec);
// The same behind hostViewerImage().
std::vector<uint8_t> buildPictureFile(const PictureSpec& spec);

// The DOS header's two size fields for a file of `fileBytes` bytes.
void dosSizeFields(uint32_t fileBytes, uint16_t& lastPageBytes, uint16_t& pages);

// A self-executing picture taken apart. `data` is everything from 0x2970
// to the end of the file.
struct PictureFile {
    PictureHeader header{};
    std::array<uint8_t, 768> palette{};
    std::vector<uint8_t> data;
    uint16_t lastPageBytes = 0;
    uint16_t pages = 0;
    uint32_t fileBytes = 0;
};
bool parsePictureFile(const std::vector<uint8_t>& file, PictureFile& picture, std::string* error);

bool readFileBytes(const std::string& path, std::vector<uint8_t>& bytes, std::string* error);
