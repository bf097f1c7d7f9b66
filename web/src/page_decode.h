// Decoding PNG, GIF and WebP inside the page as picexe's loader decodes
// them, with the same decoder libraries compiled from the same source: PNG
// by libpng (palettes and transparent entries expanded, 16-bit samples
// narrowed to their high byte as the loader narrows them, grey kept grey),
// GIF by the image library's own GIF decoder (the first frame, RGBA when any
// frame is transparent), WebP by libwebp (the first frame, scaled while
// decoding when asked, alpha kept only when the file says it has some).
// page_load.h takes the decoded pixels on from there.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

enum class ImageKind { png, gif, webp };

// Samples as the decoder gives them: 8 bits, `bands` a pixel (1 grey, 2
// grey and alpha, 3 RGB, 4 RGBA), rows one after another; and the embedded
// colour profile, if any.
struct DecodedImage {
    int width = 0;
    int height = 0;
    int bands = 0;
    std::vector<uint8_t> samples;
    std::vector<uint8_t> profile;
};

// What the header says: width and height as stored, and the EXIF
// orientation (1 to 8) of a PNG or WebP that carries EXIF data.
struct ImageHeader {
    int width = 0;
    int height = 0;
    int orientation = 1;
};

// False, with `error` saying what the decoder found, when the header
// cannot be read.
bool readImageHeader(ImageKind kind, const uint8_t* bytes, size_t size, ImageHeader& header, std::string* error);

// The whole image; a WebP scaled by `scale` (at most 1) while decoding, to
// the nearest whole size. False with the decoder's reason when it is
// damaged or cut short.
bool decodeImage(ImageKind kind, const uint8_t* bytes, size_t size, double scale, DecodedImage& image,
                 std::string* error);
