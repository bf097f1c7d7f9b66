// Scaling the decoded image for the page's maker the way picexe's loader
// scales: a JPEG is first reduced by a whole power of two (as its decoder
// does when it is asked for a smaller picture), then any shrink by more
// than twice is an average over whole blocks of pixels, and the rest a
// Lanczos (a = 3) resampling in each direction.
#pragma once

#include <stdint.h>

#include <vector>

#include "tools/lib/rgb_image.h"

// `rgb` is width x height red, green, blue; the result is outWidth x
// outHeight. `jpeg`: the source is a JPEG, whose decoder reduces on load.
RgbImage scaleLikeLoader(RgbImage source, int outWidth, int outHeight, bool jpeg);
