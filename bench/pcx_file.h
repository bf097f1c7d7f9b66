// A picture as a PCX file, for the benchmark that times another decoder on
// the same picture: 8 bits in one plane with the 256-colour palette after
// the data, or 4 bits as four 1-bit planes with the palette in the header.
// The coded lines are the bytes the maker writes for the picture, so both
// decoders read the same data.
#pragma once

#include <stdint.h>

#include <vector>

#include "tools/lib/picture_file.h"

std::vector<uint8_t> pcxFile(const PictureSpec& spec);
