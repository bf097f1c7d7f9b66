// Decoding a JPEG inside the page the way picexe's loader decodes it: with
// the same decoder library, reduced by the same factor while decoding, cut
// to the same size, scaled by the page's scaler and turned upright by its
// EXIF orientation last, and converted by its colour profile to sRGB as
// the loader converts (colour_profile.h), so that the page's maker starts
// from the very pixels the native one does. A JPEG whose colours are CMYK
// is left to the browser's decoder, which converts its colours
// (page_scale.h then reduces it as the loader would).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "tools/lib/rgb_image.h"

enum class PageJpeg {
    ok,
    leftToBrowser,  // CMYK colours: `error` says so
    damaged,        // `error` says what the decoder found
};

struct JpegHeader {
    int width = 0;  // as stored, before the orientation is applied
    int height = 0;
    int orientation = 1;  // EXIF orientation, 1 (upright) to 8
};

// The size and orientation, or why the page does not decode it itself.
PageJpeg readJpegHeader(const uint8_t* bytes, size_t size, JpegHeader& header, std::string* error);

// Width and height once the orientation is applied.
void shownSize(const JpegHeader& header, int& width, int& height);

// The whole JPEG scaled to outWidth x outHeight as it is shown (after its
// orientation), as picexe's loader scales it.
PageJpeg loadJpegLikeLoader(const uint8_t* bytes, size_t size, int outWidth, int outHeight, RgbImage& image,
                            std::string* error);

// Told of the rows decoded (rowsDone of rows) as decoding goes on, for
// the page's progress; nothing is told by default.
using JpegRowsDecoded = void (*)(int rowsDone, int rows);
void setJpegRowsDecoded(JpegRowsDecoded report);

// The EXIF orientation in an APP1 segment's contents (from "Exif"); 1 when
// there is none or it is not one of 1 to 8.
int exifOrientation(const uint8_t* app1, size_t size);

// `image` as stored turned upright by `orientation`.
RgbImage turnUpright(const RgbImage& image, int orientation);
