// The card a picture was made for: the table and its reading.
#include "tools/lib/picture_card.h"

#include <iterator>

namespace {

// From the least screen to the largest; the first row that holds the
// picture is its card. A card the model or DOSBox gains joins as a row.
// The machines are DOSBox's own names, which DOSBox and DOSBox-X both
// know (the page runs DOSBox-X, which takes an unknown name as svga_s3).
const PictureCard CARDS[] = {
    {"cga", "cga", 1, 1, 640, 200, false},
    {"hercules", "hercules", 1, 1, 720, 348, false},
    {"ega", "ega", 2, 4, 640, 350, true},
    {"vga", "vgaonly", 1, 4, 640, 480, false},
    {"vga", "vgaonly", 5, 8, 320, 200, false},
    {"vesa", "svga_s3", 5, 8, 640, 480, false},
};

// Every colour the picture can use is one of the EGA's 64: each component
// 0x00, 0x55, 0xAA or 0xFF.
bool egaColoursOnly(int bits, const std::array<uint8_t, 768>& palette) {
    for (int i = 0; i < (1 << bits) * 3; ++i) {
        const uint8_t value = palette[size_t(i)];
        if (value != 0x00 && value != 0x55 && value != 0xAA && value != 0xFF) return false;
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
        if (bits < row.leastBits || bits > row.mostBits) continue;
        if (header.width > row.screenWidth || header.height > row.screenHeight) continue;
        if (row.egaPalette && !egaColoursOnly(bits, palette)) continue;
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
