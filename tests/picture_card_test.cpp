// The card a picture is made for: the least screen that holds it in its
// depth, the EGA only for the EGA's own colours, the super VGA for the rest.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "tools/lib/picture_card.h"

namespace {

TEST(CardForPicture, TheLeastScreenThatHoldsThePictureInItsDepth) {
    std::array<uint8_t, 768> egaPalette{};
    for (size_t i = 0; i < egaPalette.size(); ++i) egaPalette[i] = uint8_t((i % 4) * 0x55);
    std::array<uint8_t, 768> dacPalette = egaPalette;
    dacPalette[47] = 0x54;  // entry 15 off the EGA's levels
    const struct {
        int width, height, bits;
        bool ega;
        const char* card;
        const char* machine;
        uint16_t signature = PICTURE_SIGNATURE;
    } cases[] = {
        {640, 200, 1, false, "cga", "cga"},
        {320, 100, 1, false, "cga", "cga"},
        {720, 348, 1, false, "hercules", "hercules"},
        {640, 350, 1, false, "vga", "vgaonly"},  // one line more than the Hercules has
        {640, 350, 4, true, "ega", "ega"},
        {640, 350, 4, false, "vga", "vgaonly"},
        {320, 200, 2, true, "ega", "ega"},
        {640, 480, 4, true, "vga", "vgaonly"},
        {320, 200, 8, false, "vga", "vgaonly"},
        {321, 200, 8, false, "vesa", "svga_s3"},
        {640, 480, 8, false, "vesa", "svga_s3"},
        {1024, 768, 8, false, "vesa", "svga_s3"},  // no card holds it: the largest
        {640, 200, 1, false, "vga", "vgaonly", 0xA700},  // no picture's header: as show takes it
    };
    for (const auto& c : cases) {
        PictureHeader header{};
        header.signature = c.signature;
        header.width = int16_t(c.width);
        header.height = int16_t(c.height);
        header.bitsPerPixel = int16_t(c.bits);
        const PictureCard& card = cardForPicture(header, c.ega ? egaPalette : dacPalette);
        EXPECT_STREQ(card.card, c.card) << c.width << "x" << c.height << " " << c.bits << " bits";
        EXPECT_STREQ(card.machine, c.machine) << c.width << "x" << c.height << " " << c.bits << " bits";
    }
}

}  // namespace
