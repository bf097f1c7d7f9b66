// Making a self-executing picture from a true-colour picture already at its
// size: placing it on its screen, choosing the colours, coding the lines,
// building the file and measuring how close the result is to the picture.
// Loading and scaling come before this and are not part of it, so that the
// same steps serve any front end that can deliver the pixels.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "tools/lib/picture_file.h"
#include "tools/lib/quantize.h"
#include "tools/lib/rgb_image.h"
#include "tools/lib/screen_fit.h"

struct MakeSettings {
    int bitsPerPixel = 8;  // 1, 2, 3, 4 or 8
    Dither dither = Dither::floydSteinberg;
    bool egaColours = false;  // 2 to 4 bits only
    bool runLength = true;
    std::string creator = "picexe 1.0";
    // The colour around the picture, 0xRRGGBB.
    uint32_t background = 0;
    // The screen the picture is made for. When set, the file's picture is
    // screen-sized: the picture is placed on it by `place` and the rest is
    // the background. 0 x 0: the picture as it is.
    PictureSize screen;
    Place place = Place::center;
};

enum class MakeStatus {
    ok,
    tooLarge,  // the viewer could not load or walk it; `error` says why
    failed,    // the quantiser failed; `error` says why
};

struct MadePicture {
    std::vector<uint8_t> file;  // the whole self-executing picture
    int width = 0;               // of the file's picture
    int height = 0;
    Offset at;                   // where the picture is in it
    int pictureWidth = 0;        // the picture's own size
    int pictureHeight = 0;
    int colours = 0;             // palette entries in use
    // PSNR in dB of the picture's own pixels as the card shows them (each
    // component through the 6-bit DAC) against the true-colour picture;
    // 99 when they are the same.
    double psnr = 0;
};

// `viewerImage` is the viewer's load image (viewerImageFromFile or the
// built-in one).
MakeStatus makePictureFile(const RgbImage& picture, const MakeSettings& settings,
                           const std::vector<uint8_t>& viewerImage, MadePicture& made, std::string* error);

// The picture's lines coded, with the code length of each line.
void codeLines(const PictureSpec& spec, std::vector<uint8_t>& data, std::vector<uint32_t>& lengths);

// An 8-bit component as the VGA DAC shows it: its top 6 bits, widened again.
inline uint8_t shownByDac(uint8_t value) { return uint8_t((value & 0xFC) | (value >> 6)); }

// PSNR in dB over red, green and blue of `indices` into `palette`, each
// component as shownByDac() gives it, against `source`; 99 when equal.
double shownPsnr(const RgbImage& source, const std::vector<uint8_t>& indices, const uint8_t* palette);
