// Scaling the decoded image for the page's maker the way picexe's loader
// scales, step for step, so that both makers start from the same pixels:
// - a JPEG that the browser decoded (a CMYK one: page_jpeg.h decodes the
//   others itself, reduced while decoding) and that is shrunk by 4 or more
//   is first reduced by 8, 4 or 2 (leaving at least a factor of two), as
//   its decoder reduces it while decoding; the page averages whole blocks
//   of the decoded pixels, which is what that reduction computes before
//   its rounding, and drops a last part block;
// - then each direction, down first, is shrunk: by whole blocks for any
//   factor beyond two, the rest by a Lanczos (a = 3) kernel on a 1/64 grid
//   of positions with fixed-point weights, exactly as the loader rounds;
// - then any enlarging is a Catmull-Rom cubic in both directions at once,
//   in fixed point, rounded across and then down.
// The result equals the loader's for 8-bit samples decoded as the loader
// decodes them; a reduced JPEG's that the browser decoded differs by the
// rounding of each fully decoded pixel (about 60 dB on photographs).
#pragma once

#include <stdint.h>

#include <vector>

#include "tools/lib/rgb_image.h"

// The kinds of source whose decoders scale on load (a JPEG decoded by the
// browser is scaled as if its decoder had).
enum class SourceKind { other, jpeg };

// How much a JPEG decoder is asked to reduce a JPEG while decoding it (8,
// 4, 2 or 1), leaving at least a factor of two for the scaling after it.
int jpegReductionOnLoad(int inWidth, int inHeight, int outWidth, int outHeight);

// The result is outWidth x outHeight.
RgbImage scaleLikeLoader(RgbImage source, int outWidth, int outHeight, SourceKind kind);

// Samples in floating point, `bands` a pixel: a picture with alpha, its
// colours multiplied by it, as the loader scales such pictures.
struct FloatImage {
    int width = 0;
    int height = 0;
    int bands = 0;
    std::vector<float> samples;
};

// Scales `image` to outWidth x outHeight as the loader scales a picture in
// floating point: shrinking by whole blocks averaged in double precision and
// the rest by the Lanczos (a = 3) kernel on the same 1/64 grid of positions,
// its weights in double precision, each direction stepped from one position
// to the next as the loader steps; then enlarging by the same Catmull-Rom
// cubic as in 8 bits, its weights in double precision.
// `sourceHeight`, when not 0: the rows of `image` are those of a source of
// that height averaged by whole blocks of floatRowBlock(sourceHeight,
// outHeight) already (so that a large source never needs to be held in
// floating point whole).
FloatImage scaleFloatLikeLoader(FloatImage image, int outWidth, int outHeight, int sourceHeight = 0);
int floatRowBlock(int inHeight, int outHeight);
