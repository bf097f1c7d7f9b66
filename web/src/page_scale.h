// Scaling the decoded image for the page's maker the way picexe's loader
// scales: a JPEG is first reduced by a whole power of two and a WebP by
// area averaging (as their decoders do when asked for a smaller picture),
// then any shrink by more than twice is an average over whole blocks of
// pixels, and the rest a Lanczos (a = 3) resampling in each direction.
#pragma once

#include <stdint.h>

#include <vector>

#include "tools/lib/rgb_image.h"

// The kinds of source whose decoders scale on load.
enum class SourceKind { other, jpeg, webp };

// The result is outWidth x outHeight.
RgbImage scaleLikeLoader(RgbImage source, int outWidth, int outHeight, SourceKind kind);
