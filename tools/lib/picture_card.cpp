// The card a picture was made for: the table and its reading.
#include "tools/lib/picture_card.h"

#include <iterator>

#include "tools/lib/quantize.h"

namespace {

// From the least screen to the largest; the first row that holds the
// picture is its card, so that a picture made for a target is shown on its
// card. A card the model or DOSBox gains joins as a row. The machines are
// DOSBox's own names, which DOSBox and DOSBox-X both know (the page runs
// DOSBox-X, which takes an unknown name as svga_s3).
const PictureCard CARDS[] = {
    {"cga", "cga", Target::cga, 1},
    {"hercules", "hercules", Target::hercules, 1},
    {"ega", "ega", Target::ega, 2},
    {"vga", "vgaonly", Target::vga16, 1},
    {"vga", "vgaonly", Target::vga, 5},
    {"vesa", "svga_s3", Target::svga, 5},
};

// Every colour the picture can use is one of the EGA's 64: a picture made
// for the EGA shows it as it is (shownColour).
bool egaColoursOnly(int bits, const std::array<uint8_t, 768>& palette) {
    for (int i = 0; i < (1 << bits); ++i) {
        const uint8_t* entry = &palette[size_t(3 * i)];
        const uint32_t colour = uint32_t(entry[0]) << 16 | uint32_t(entry[1]) << 8 | entry[2];
        if (shownColour(colour, bits, true) != colour) return false;
    }
    return true;
}

}  // namespace

const PictureCard& cardForPicture(const PictureHeader& header, const std::array<uint8_t, 768>& palette) {
    // A header without the signature is no picture's, its fields no size or
    // depth: the plain VGA (CARDS[3]), where show has always run such a file.
    if (header.signature != PICTURE_SIGNATURE) return CARDS[3];
    const int bits = header.bitsPerPixel;
    for (const PictureCard& row : CARDS) {
        const TargetSettings& made = targetSettings(row.target);
        if (bits < row.leastBits || bits > made.bitsPerPixel) continue;
        if (header.width > made.screen.width || header.height > made.screen.height) continue;
        if (made.egaColours && !egaColoursOnly(bits, palette)) continue;
        return row;
    }
    return *std::prev(std::end(CARDS));
}

std::string pictureDescription(const PictureHeader& header) {
    const int bits = header.bitsPerPixel;
    const std::string colours = bits >= 1 && bits <= 8 ? std::to_string(1 << bits) : std::to_string(bits) + "-bit";
    return "a " + std::to_string(header.width) + " x " + std::to_string(header.height) + " picture of " + colours +
           " colours";
}
