// Screens written as PNG and read back, the pHYs pixel shape, the
// reference comparison that leaves -ACTUAL.png behind on a mismatch, and
// the tests' screen comparison that writes both screens on a failure.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/support/screen_compare.h"
#include "tools/lib/screen_png.h"

namespace {

class ScreenPng : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("screen_png_test_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    std::filesystem::path dir_;
};

// A small screen with distinct colours in every corner and tall pixels.
ScreenImage sample() {
    ScreenImage image;
    image.width = 7;
    image.height = 3;
    image.aspectX = 5;
    image.aspectY = 12;
    image.graphics = true;
    image.pixels.resize(21);
    for (int i = 0; i < 21; ++i) image.pixels[i] = uint32_t(i) * 0x0B1D2Fu & 0xFFFFFF;
    image.pixels[0] = 0xFF0000;
    image.pixels[20] = 0x0000FF;
    return image;
}

// pHYs as libpng itself reads it from the file.
bool readPhys(const std::string& file, png_uint_32& x, png_uint_32& y, int& unit) {
    FILE* f = std::fopen(file.c_str(), "rb");
    if (f == nullptr) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    bool found = false;
    if (!setjmp(png_jmpbuf(png))) {
        png_init_io(png, f);
        png_read_info(png, info);
        found = png_get_pHYs(png, info, &x, &y, &unit) != 0;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return found;
}

TEST_F(ScreenPng, RoundTripKeepsPixelsAndPixelShape) {
    ScreenImage image = sample();
    std::string error;
    ASSERT_TRUE(writeScreenPng(path("a.png"), image, &error)) << error;

    png_uint_32 x = 0, y = 0;
    int unit = -1;
    ASSERT_TRUE(readPhys(path("a.png"), x, y, unit));
    // A pixel 5 wide and 12 high: 12 pixels a unit across, 5 down.
    EXPECT_EQ(x, 12u);
    EXPECT_EQ(y, 5u);
    EXPECT_EQ(unit, PNG_RESOLUTION_UNKNOWN);

    ScreenImage back;
    ASSERT_TRUE(readPng(path("a.png"), back, &error)) << error;
    EXPECT_EQ(back.width, 7);
    EXPECT_EQ(back.height, 3);
    EXPECT_EQ(back.pixels, image.pixels);
    EXPECT_EQ(back.aspectX, 5);
    EXPECT_EQ(back.aspectY, 12);
}

TEST_F(ScreenPng, ReadsGreyAndPaletteFilesAsRgb) {
    // A 2x1 palette file and a 2x1 grey file with alpha, written by libpng's
    // simplified interface, not by the code under test.
    png_image grey = {};
    grey.version = PNG_IMAGE_VERSION;
    grey.width = 2;
    grey.height = 1;
    grey.format = PNG_FORMAT_GA;
    const uint8_t greyPixels[4] = {0x40, 0xFF, 0xC0, 0x00};
    ASSERT_TRUE(png_image_write_to_file(&grey, path("g.png").c_str(), 0, greyPixels, 0, nullptr));

    png_image indexed = {};
    indexed.version = PNG_IMAGE_VERSION;
    indexed.width = 2;
    indexed.height = 1;
    indexed.format = PNG_FORMAT_RGB_COLORMAP;
    indexed.colormap_entries = 2;
    const uint8_t colourMap[6] = {0x12, 0x34, 0x56, 0xAB, 0xCD, 0xEF};
    const uint8_t indices[2] = {1, 0};
    ASSERT_TRUE(png_image_write_to_file(&indexed, path("p.png").c_str(), 0, indices, 0, colourMap));

    ScreenImage image;
    std::string error;
    ASSERT_TRUE(readPng(path("g.png"), image, &error)) << error;
    EXPECT_EQ(image.pixels, (std::vector<uint32_t>{0x404040, 0xC0C0C0}));
    EXPECT_EQ(image.aspectX, 1);
    EXPECT_EQ(image.aspectY, 1);
    ASSERT_TRUE(readPng(path("p.png"), image, &error)) << error;
    EXPECT_EQ(image.pixels, (std::vector<uint32_t>{0xABCDEF, 0x123456}));

    EXPECT_FALSE(readPng(path("missing.png"), image, &error));
    std::FILE* junk = std::fopen(path("junk.png").c_str(), "wb");
    std::fputs("not a picture", junk);
    std::fclose(junk);
    EXPECT_FALSE(readPng(path("junk.png"), image, &error));
    EXPECT_NE(error.find("junk.png"), std::string::npos) << error;
    EXPECT_FALSE(writeScreenPng(path("text.png"), ScreenImage(), &error));
}

TEST_F(ScreenPng, MismatchWritesActualBesideTheReference) {
    ScreenImage image = sample();
    std::string error, message;
    ASSERT_TRUE(writeScreenPng(path("ref.png"), image, &error)) << error;

    EXPECT_TRUE(matchesReferencePng(image, path("ref.png"), &message)) << message;
    EXPECT_FALSE(std::filesystem::exists(path("ref-ACTUAL.png")));

    ScreenImage changed = image;
    changed.pixels[9] ^= 0x000100;
    EXPECT_FALSE(matchesReferencePng(changed, path("ref.png"), &message));
    EXPECT_NE(message.find("(2,1)"), std::string::npos) << message;
    ScreenImage written;
    ASSERT_TRUE(readPng(path("ref-ACTUAL.png"), written, &error)) << error;
    EXPECT_EQ(written.pixels, changed.pixels);

    std::filesystem::remove(path("ref-ACTUAL.png"));
    ScreenImage smaller = image;
    smaller.height = 2;
    smaller.pixels.resize(14);
    EXPECT_FALSE(matchesReferencePng(smaller, path("ref.png"), &message));
    EXPECT_TRUE(std::filesystem::exists(path("ref-ACTUAL.png")));

    EXPECT_FALSE(matchesReferencePng(image, path("none.png"), &message));
    EXPECT_TRUE(std::filesystem::exists(path("none-ACTUAL.png")));
}

// The files are named in the message and hold the two screens.
TEST_F(ScreenPng, DifferingScreensAreWrittenAndNamed) {
    ScreenImage expected = sample();
    EXPECT_TRUE(sameScreen(expected, expected));
    ScreenImage actual = expected;
    actual.pixels[9] ^= 0x010000;
    std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    testing::AssertionResult result = sameScreen(expected, actual);
    std::filesystem::current_path(here);
    ASSERT_FALSE(result);
    std::string message = result.message();
    std::string stem = (dir_ / "screen-diffs" / "ScreenPng.DifferingScreensAreWrittenAndNamed-1").string();
    EXPECT_NE(message.find(stem + "-expected.png"), std::string::npos) << message;
    EXPECT_NE(message.find(stem + "-actual.png"), std::string::npos) << message;
    EXPECT_NE(message.find("(2, 1)"), std::string::npos) << message;
    ScreenImage written;
    std::string error;
    ASSERT_TRUE(readPng(stem + "-expected.png", written, &error)) << error;
    EXPECT_EQ(written.pixels, expected.pixels);
    ASSERT_TRUE(readPng(stem + "-actual.png", written, &error)) << error;
    EXPECT_EQ(written.pixels, actual.pixels);
}

}  // namespace
