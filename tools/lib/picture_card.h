// The display card and the DOSBox machine a picture was made for, so that
// `picexe show` and `picexe run` show it as it is meant to be seen when no
// card or machine is named: the least card whose screen holds the whole
// picture in its depth, an EGA for pictures whose palette is the EGA's own
// 64 colours. The cards are rows of one table, tried in order.
#pragma once

#include <array>
#include <string>

#include "picture/layout.h"
#include "tools/lib/screen_fit.h"

struct PictureCard {
    const char* card;     // the model's card, as `picexe show --card` names it
    const char* machine;  // DOSBox's own machine name, as `picexe run --machine` takes it
    // The screen, the most bits and whether only the EGA's colours go:
    // those of the picture `picexe make --target` makes for this card.
    Target target;
    int leastBits;
};

// The row for a picture, from its header and palette; the last row (the
// super VGA) for a picture no row holds, the VGA for a header without the
// picture signature.
const PictureCard& cardForPicture(const PictureHeader& header, const std::array<uint8_t, 768>& palette);

// "a 640 x 480 picture of 256 colours", for the line that says which card
// was chosen.
std::string pictureDescription(const PictureHeader& header);
