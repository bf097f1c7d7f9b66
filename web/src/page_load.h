// A PNG, GIF or WebP made into the picture the maker is given, inside the
// page, step for step as picexe's loader makes it: decoded by the same
// libraries (page_decode.h), a WebP scaled while decoding by the smaller
// shrink; then scaled to the frame (page_scale.h), a picture with alpha
// that is scaled both ways in floating point with its colours multiplied
// by its alpha and divided again after; turned upright by the EXIF
// orientation a PNG or WebP may carry; converted by its colour profile to
// sRGB (colour_profile.h); grey widened to RGB, and alpha laid over the
// background in floating point and rounded. Cutting it to the frame is
// left to the maker's caller (web_make.cpp), as for a JPEG.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "tools/lib/rgb_image.h"
#include "tools/lib/screen_fit.h"
#include "web/src/page_decode.h"

enum class PageLoad {
    ok,
    damaged,      // `error` says what the decoder found
    cannotFrame,  // `error` says why (frameFor)
};

struct PageLoaded {
    int sourceWidth = 0;  // as stored
    int sourceHeight = 0;
    Frame frame;
    RgbImage picture;  // frame.scaled in size, not cut yet
};

PageLoad loadLikeLoader(ImageKind kind, const uint8_t* bytes, size_t size, const FrameRequest& request,
                        uint32_t background, PageLoaded& loaded, std::string* error);
