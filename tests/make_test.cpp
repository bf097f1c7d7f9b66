// The pieces of `picexe make`: PNG loading of every kind, the palettes the
// quantiser chooses, and the sizes that --resize and --fit give.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <math.h>
#include <string.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <set>
#include <string>

#include "tests/support/image_writer.h"
#include "tests/support/png_writer.h"
#include "tools/lib/image_load.h"
#include "tools/lib/picture_decode.h"
#include "tools/lib/picture_file.h"
#include "tools/lib/picture_maker.h"
#include "tools/lib/quantize.h"
#include "tools/lib/screen_fit.h"

namespace {

// A folder of this test run's files, removed at the exit.
struct ScratchFolder {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("make_test_" + std::to_string(::getpid()));
    ScratchFolder() { std::filesystem::create_directories(path); }
    ~ScratchFolder() { std::filesystem::remove_all(path); }
};

std::string scratchPath(const std::string& name) {
    static const ScratchFolder folder;
    return (folder.path / name).string();
}

bool isDacValue(uint8_t v) { return v == (((v >> 2) << 2) | (v >> 6)); }

// --- PNG loading -----------------------------------------------------------

struct LoadCase {
    const char* name;
    TestPng png;
    std::vector<uint8_t> expected;  // RGB of the 2 x 1 picture on background 0x204060
};

TestPng png2x1(int colorType, int bitDepth, std::vector<uint16_t> samples, bool interlaced = false) {
    TestPng png;
    png.width = 2;
    png.height = 1;
    png.colorType = colorType;
    png.bitDepth = bitDepth;
    png.samples = std::move(samples);
    png.interlaced = interlaced;
    return png;
}

LoadRequest onBackground(uint32_t colour) {
    LoadRequest request;
    request.background = colour;
    return request;
}

TEST(LoadImage, EveryKindOfPngGivesItsColours) {
    TestPng palette4 = png2x1(PNG_COLOR_TYPE_PALETTE, 4, {1, 2});
    palette4.palette = {0, 0, 0, 0x11, 0x22, 0x33, 0xF0, 0xE0, 0xD0};
    TestPng paletteAlpha = png2x1(PNG_COLOR_TYPE_PALETTE, 8, {0, 1});
    paletteAlpha.palette = {0xFF, 0xFF, 0xFF, 0x80, 0x80, 0x80};
    paletteAlpha.alphas = {0, 255};
    const LoadCase cases[] = {
        {"rgb 8", png2x1(PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 250, 251, 252}), {1, 2, 3, 250, 251, 252}},
        {"rgb 16", png2x1(PNG_COLOR_TYPE_RGB, 16, {0xABAB, 0x0101, 0xFFFF, 0, 0x7F7F, 0x8080}),
         {0xAB, 0x01, 0xFF, 0, 0x7F, 0x80}},
        {"grey 1", png2x1(PNG_COLOR_TYPE_GRAY, 1, {0, 1}), {0, 0, 0, 255, 255, 255}},
        {"grey 2", png2x1(PNG_COLOR_TYPE_GRAY, 2, {1, 2}), {0x55, 0x55, 0x55, 0xAA, 0xAA, 0xAA}},
        {"grey 4", png2x1(PNG_COLOR_TYPE_GRAY, 4, {3, 15}), {0x33, 0x33, 0x33, 255, 255, 255}},
        {"grey 16", png2x1(PNG_COLOR_TYPE_GRAY, 16, {0x4242, 0xC3C3}), {0x42, 0x42, 0x42, 0xC3, 0xC3, 0xC3}},
        {"palette 4", palette4, {0x11, 0x22, 0x33, 0xF0, 0xE0, 0xD0}},
        {"palette with tRNS", paletteAlpha, {0x20, 0x40, 0x60, 0x80, 0x80, 0x80}},
        {"grey alpha", png2x1(PNG_COLOR_TYPE_GRAY_ALPHA, 8, {0xFF, 0, 0xFF, 0xFF}), {0x20, 0x40, 0x60, 255, 255, 255}},
        // Half-covered white over 0x204060: (255 * 128 + c * 127 + 127) / 255.
        {"rgba half", png2x1(PNG_COLOR_TYPE_RGB_ALPHA, 8, {255, 255, 255, 128, 9, 8, 7, 255}),
         {0x90, 0xA0, 0xB0, 9, 8, 7}},
        {"rgba 16", png2x1(PNG_COLOR_TYPE_RGB_ALPHA, 16, {0, 0, 0, 0, 0x1111, 0x2222, 0x3333, 0xFFFF}),
         {0x20, 0x40, 0x60, 0x11, 0x22, 0x33}},
        {"interlaced", png2x1(PNG_COLOR_TYPE_RGB, 8, {5, 6, 7, 8, 9, 10}, true), {5, 6, 7, 8, 9, 10}},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = scratchPath("load.png");
        ASSERT_TRUE(writeTestPng(path, c.png));
        RgbImage image;
        std::string error;
        ASSERT_EQ(loadImage(path, onBackground(0x204060), image, &error), LoadStatus::ok) << error;
        EXPECT_EQ(image.width, 2);
        EXPECT_EQ(image.height, 1);
        EXPECT_EQ(image.rgb, c.expected);
    }
}

TEST(LoadImage, InterlacedPngOfManyRowsMatchesThePlainOne) {
    TestPng png;
    png.width = 37;
    png.height = 19;
    for (int i = 0; i < png.width * png.height * 3; ++i) png.samples.push_back(uint16_t((i * 7) & 0xFF));
    ASSERT_TRUE(writeTestPng(scratchPath("plain.png"), png));
    png.interlaced = true;
    ASSERT_TRUE(writeTestPng(scratchPath("interlaced.png"), png));
    RgbImage plain, interlaced;
    ASSERT_EQ(loadImage(scratchPath("plain.png"), {}, plain, nullptr), LoadStatus::ok);
    ASSERT_EQ(loadImage(scratchPath("interlaced.png"), {}, interlaced, nullptr), LoadStatus::ok);
    EXPECT_EQ(plain.rgb, interlaced.rgb);
    EXPECT_EQ(plain.rgb, std::vector<uint8_t>(png.samples.begin(), png.samples.end()));
}

// A smooth picture of many colours.
RgbImage gradient(int width, int height) {
    RgbImage image;
    image.width = width;
    image.height = height;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.rgb.push_back(uint8_t(x * 255 / (width - 1)));
            image.rgb.push_back(uint8_t(y * 255 / (height - 1)));
            image.rgb.push_back(uint8_t((x + y) * 127 / (width + height)));
        }
    }
    return image;
}

// --- Other formats, orientation, profiles, scaling while loading ----------

const uint32_t LEFT = 0x2060A0, RIGHT = 0xE0C040;

// The colour at (x, y) is within `tolerance` of `colour` in each component.
::testing::AssertionResult near(const RgbImage& image, int x, int y, uint32_t colour, int tolerance) {
    const uint8_t* p = image.rgb.data() + (size_t(y) * image.width + x) * 3;
    for (int c = 0; c < 3; ++c) {
        const int want = int(colour >> (16 - 8 * c)) & 0xFF;
        if (abs(p[c] - want) > tolerance) {
            return ::testing::AssertionFailure() << "(" << x << ", " << y << ") component " << c << " is " << int(p[c])
                                                 << ", not " << want;
        }
    }
    return ::testing::AssertionSuccess();
}

void writeText(const std::string& path, const std::string& text) {
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_TRUE(file);
    fwrite(text.data(), 1, text.size(), file);
    fclose(file);
}

TEST(LoadImage, EveryFormatGivesItsPictureUprightInSrgb) {
    const TestImage picture = twoColourImage(32, 16, LEFT, RIGHT);
    writeText(scratchPath("two.svg"), twoColourSvg(32, 16, LEFT, RIGHT));
    struct Case {
        const char* file;
        Saved how;
        int tolerance;  // lossy formats
    } cases[] = {
        {"two.jpg", Saved::plain, 12},      {"two.gif", Saved::plain, 0},
        {"two.webp[lossless]", Saved::plain, 0}, {"two.tif", Saved::plain, 0},
        {"two.heic", Saved::plain, 24},     {"two.jxl[lossless]", Saved::plain, 0},
        {"two.svg", Saved::plain, 1},
        {"turned.jpg", Saved::turnedRight, 12}, {"cmyk.jpg", Saved::cmyk, 24},
        // The wider colours converted back by their profile.
        {"p3.jpg", Saved::p3Profile, 12}, {"p3.png", Saved::p3Profile, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string path = scratchPath(c.file);
        path.erase(std::min(path.find('['), path.size()));
        if (path.find(".svg") == std::string::npos) {
            ASSERT_TRUE(writeTestImage(scratchPath(c.file), picture, c.how));
        }
        RgbImage image;
        std::string error;
        ASSERT_EQ(loadImage(path, {}, image, &error), LoadStatus::ok) << error;
        ASSERT_EQ(image.width, 32);
        ASSERT_EQ(image.height, 16);
        for (int y : {2, 13}) {
            EXPECT_TRUE(near(image, 4, y, LEFT, c.tolerance));
            EXPECT_TRUE(near(image, 27, y, RIGHT, c.tolerance));
        }
    }
}

TEST(LoadImage, LargePicturesAreScaledAndCutAsTheyLoad) {
    ASSERT_TRUE(writeTestImage(scratchPath("big.jpg"), twoColourImage(3000, 2000, LEFT, RIGHT)));
    struct Case {
        const char* name;
        FrameRequest frame;
        int width, height;
    } cases[] = {
        {"inside", {Framing::inside, {}, {640, 480, 1, 1}, Place::center}, 640, 427},
        {"inside, CGA pixels", {Framing::inside, {}, {640, 200, 5, 12}, Place::center}, 640, 178},
        {"fill", {Framing::fill, {}, {640, 480, 1, 1}, Place::center}, 640, 480},
        {"exact", {Framing::exact, {100, 300}, {}, Place::topLeft}, 100, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadRequest request;
        request.frame = c.frame;
        RgbImage image;
        std::string error;
        ASSERT_EQ(loadImage(scratchPath("big.jpg"), request, image, &error), LoadStatus::ok) << error;
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        EXPECT_TRUE(near(image, 2, image.height / 2, LEFT, 12));
        EXPECT_TRUE(near(image, image.width - 3, image.height / 2, RIGHT, 12));
    }
}

TEST(LoadImage, DamagedAndUnreadableInputsSayWhy) {
    ASSERT_TRUE(writeTestImage(scratchPath("whole.jpg"), twoColourImage(256, 256, LEFT, RIGHT)));
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(readFileBytes(scratchPath("whole.jpg"), jpeg, nullptr));
    jpeg.resize(jpeg.size() / 2);
    writeText(scratchPath("half.jpg"), std::string(jpeg.begin(), jpeg.end()));
    writeText(scratchPath("text.png"), "not a picture at all\n");
    std::filesystem::create_directories(scratchPath("folder.jpg"));
    struct Case {
        const char* file;
        LoadStatus status;
        const char* words;
    } cases[] = {
        {"half.jpg", LoadStatus::badData, "cut short"},
        {"text.png", LoadStatus::badData, "not a picture"},
        {"folder.jpg", LoadStatus::cannotOpen, "folder"},
        {"absent.jpg", LoadStatus::cannotOpen, "cannot open"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        RgbImage image;
        std::string error;
        EXPECT_EQ(loadImage(scratchPath(c.file), {}, image, &error), c.status);
        EXPECT_NE(error.find(c.words), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        EXPECT_TRUE(image.rgb.empty());
    }
}

// --- Framing ----------------------------------------------------------------

TEST(Frame, FitsFillsAndKeepsWithinTheCap) {
    const ScreenShape vga{640, 480, 1, 1}, cga{640, 200, 5, 12}, mode13{320, 200, 5, 6}, ega{640, 350, 35, 48};
    struct Case {
        const char* name;
        int sourceWidth, sourceHeight;
        FrameRequest request;
        bool ok;
        Frame frame;
    } cases[] = {
        {"original", 6000, 4000, {}, false, {}},  // 24 million pixels kept is beyond the cap
        {"original small", 300, 200, {}, true, {{300, 200}, 0, 0, {300, 200}}},
        {"inside", 6000, 4000, {Framing::inside, {}, vga}, true, {{640, 427}, 0, 0, {640, 427}}},
        {"inside CGA 4:3", 6000, 4500, {Framing::inside, {}, cga}, true, {{640, 200}, 0, 0, {640, 200}}},
        {"fill centred", 6000, 4000, {Framing::fill, {}, vga, Place::center}, true, {{720, 480}, 40, 0, {640, 480}}},
        {"fill top-left", 4000, 6000, {Framing::fill, {}, vga, Place::topLeft}, true, {{640, 960}, 0, 0, {640, 480}}},
        {"fill CGA square", 1000, 1000, {Framing::fill, {}, cga, Place::center}, true, {{640, 267}, 0, 33, {640, 200}}},
        {"fill long and thin", 65535, 1, {Framing::fill, {}, vga, Place::center}, false, {}},
        // A picture of the screen's own size was made for it: pixel for
        // pixel, not as if its pixels were square.
        {"inside, screen-sized 320x200", 320, 200, {Framing::inside, {}, mode13}, true, {{320, 200}, 0, 0, {320, 200}}},
        {"inside, screen-sized EGA", 640, 350, {Framing::inside, {}, ega}, true, {{640, 350}, 0, 0, {640, 350}}},
        {"inside, screen-sized CGA", 640, 200, {Framing::inside, {}, cga}, true, {{640, 200}, 0, 0, {640, 200}}},
        {"fill, screen-sized EGA", 640, 350, {Framing::fill, {}, ega, Place::center}, true, {{640, 350}, 0, 0, {640, 350}}},
        {"inside, a line more than 320x200", 320, 201, {Framing::inside, {}, mode13}, true, {{320, 168}, 0, 0, {320, 168}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Frame frame;
        std::string error;
        ASSERT_EQ(frameFor(c.sourceWidth, c.sourceHeight, c.request, frame, &error), c.ok) << error;
        if (!c.ok) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_EQ(frame.scaled.width, c.frame.scaled.width);
        EXPECT_EQ(frame.scaled.height, c.frame.scaled.height);
        EXPECT_EQ(frame.left, c.frame.left);
        EXPECT_EQ(frame.top, c.frame.top);
        EXPECT_EQ(frame.kept.width, c.frame.kept.width);
        EXPECT_EQ(frame.kept.height, c.frame.kept.height);
    }
}

// --- Placement and palette entry 0 ------------------------------------------

struct Made {
    PictureFile file;
    DecodedPicture picture;
};

Made makeAndDecode(const RgbImage& image, const MakeSettings& settings) {
    MadePicture made;
    std::string error;
    Made result;
    EXPECT_EQ(makePictureFile(image, settings, hostViewerImage(), made, &error), MakeStatus::ok) << error;
    EXPECT_TRUE(parsePictureFile(made.file, result.file, &error)) << error;
    EXPECT_TRUE(decodePicture(result.file.header, result.file.data, MAX_IMAGE_PIXELS, result.picture, &error)) << error;
    return result;
}

uint32_t entry(const PictureFile& file, int index) {
    const uint8_t* p = file.palette.data() + 3 * index;
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

TEST(MakePicture, PlacesThePictureOnItsScreenWithTheBackgroundAsEntryZero) {
    const RgbImage picture = gradient(100, 50);
    struct Case {
        const char* name;
        int bits;
        bool ega;
        Place place;
        uint32_t background;
        int left, top;
        int surround;  // the index around the picture
    } cases[] = {
        {"8 bits centred", 8, false, Place::center, 0x204060, 110, 75, 0},
        {"8 bits top left", 8, false, Place::topLeft, 0x204060, 0, 0, 0},
        {"EGA colours", 4, true, Place::center, 0x30A0F0, 110, 75, 0},
        {"16 colours", 4, false, Place::center, 0xFFFFFF, 110, 75, 0},
        {"1 bit on white", 1, false, Place::center, 0xF0F0F0, 110, 75, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeSettings settings;
        settings.bitsPerPixel = c.bits;
        settings.egaColours = c.ega;
        settings.dither = Dither::none;
        settings.background = c.background;
        settings.screen = {320, 200};
        settings.place = c.place;
        const Made made = makeAndDecode(picture, settings);
        ASSERT_EQ(made.picture.width, 320);
        ASSERT_EQ(made.picture.height, 200);
        if (c.bits > 1) {
            EXPECT_EQ(entry(made.file, 0), shownColour(c.background, c.bits, c.ega));
        }
        std::array<uint64_t, 256> uses{};
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 320; ++x) {
                const uint8_t index = made.picture.indices[size_t(y) * 320 + x];
                ++uses[index];
                const bool inside = x >= c.left && x < c.left + 100 && y >= c.top && y < c.top + 50;
                if (!inside) {
                    ASSERT_EQ(index, c.surround) << x << ", " << y;
                }
            }
        }
        // The rest by use, so that the rare colours take the high entries.
        for (int i = 2; i < 256; ++i) EXPECT_LE(uses[size_t(i)], uses[size_t(i - 1)]) << i;
    }
}

TEST(MakePicture, EntryZeroIsTheBackgroundOnlyWhenTheScreenShowsIt) {
    // No colour of these pictures is near the background.
    for (PictureSize size : {PictureSize{200, 100}, PictureSize{640, 480}}) {
        SCOPED_TRACE(std::to_string(size.width));
        MakeSettings settings;
        settings.background = 0xFF00FF;
        const Made made = makeAndDecode(gradient(size.width, size.height), settings);
        const bool uncovered = size.width < 640;
        EXPECT_EQ(entry(made.file, 0) == shownColour(0xFF00FF, 8, false), uncovered);
    }
}

// --- Quantising ------------------------------------------------------------

TEST(Quantize, PalettesHoldOnlyColoursTheDacShowsAndFitTheDepth) {
    const RgbImage image = gradient(96, 64);
    for (int bits : {2, 3, 4, 8}) {
        for (Dither dither : {Dither::floydSteinberg, Dither::ordered, Dither::none}) {
            SCOPED_TRACE("bits " + std::to_string(bits) + " dither " + std::to_string(int(dither)));
            QuantizeOptions options;
            options.bitsPerPixel = bits;
            options.dither = dither;
            IndexedImage result;
            ASSERT_TRUE(quantizeImage(image, options, result, nullptr));
            ASSERT_GE(result.colours, 2);
            ASSERT_LE(result.colours, 1 << bits);
            for (int i = 0; i < result.colours * 3; ++i) EXPECT_TRUE(isDacValue(result.palette[size_t(i)])) << i;
            for (int i = result.colours * 3; i < 768; ++i) EXPECT_EQ(result.palette[size_t(i)], 0) << i;
            for (uint8_t index : result.indices) ASSERT_LT(index, result.colours);
        }
    }
}

// A picture of no more colours than the depth holds, all of them ones the
// DAC shows, comes through exactly, however finely they are mixed: the
// palette search must not see them blended.
TEST(Quantize, PicturesOfFewColoursKeepEveryColourExactly) {
    for (int bits : {4, 8}) {
        SCOPED_TRACE("bits " + std::to_string(bits));
        const int colours = bits == 4 ? 12 : 200;
        RgbImage image;
        image.width = 64;
        image.height = 64;
        image.rgb.resize(64 * 64 * 3);
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                const int k = (x + 3 * y) % colours;  // no two neighbours alike
                uint8_t* p = image.rgb.data() + (size_t(y) * 64 + x) * 3;
                p[0] = dacComponent(uint8_t(k * 37));
                p[1] = dacComponent(uint8_t(k * 91 + 40));
                p[2] = dacComponent(uint8_t(255 - k * 53));
            }
        }
        QuantizeOptions options;
        options.bitsPerPixel = bits;
        IndexedImage result;
        ASSERT_TRUE(quantizeImage(image, options, result, nullptr));
        EXPECT_EQ(result.colours, colours);
        int wrong = 0;
        for (size_t i = 0; i < result.indices.size(); ++i) {
            for (int c = 0; c < 3; ++c) wrong += image.rgb[i * 3 + size_t(c)] != result.palette[result.indices[i] * 3 + size_t(c)];
        }
        EXPECT_EQ(wrong, 0);
    }
}

// Error diffusion is there against banding: in a smooth gradient the
// picture's means over small blocks must come out nearer than without a
// dither. Where the picture is busy its own variation already mixes the
// entries, and a dither that hands on much of the error there only adds
// noise: its error per pixel stays within 5% of the nearest entries'.
TEST(Quantize, ErrorDiffusionMixesSmoothPartsAndAddsLittleNoiseToBusyOnes) {
    const int width = 128, height = 128;
    RgbImage image;
    image.width = width;
    image.height = height;
    image.rgb.resize(size_t(width) * height * 3);
    uint32_t seed = 12345;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = image.rgb.data() + (size_t(y) * width + x) * 3;
            for (int c = 0; c < 3; ++c) {
                if (y < height / 2) {
                    p[c] = uint8_t(0x30 + x * 0x60 / width + 8 * c);  // a slow grey-blue gradient
                } else {
                    seed ^= seed << 13, seed ^= seed >> 17, seed ^= seed << 5;
                    const int base[3] = {0xB0, 0x70, 0x40};  // a brown texture
                    p[c] = uint8_t(std::clamp(base[c] + int(seed % 97) - 48, 0, 255));
                }
            }
        }
    }
    auto busyError = [&](const IndexedImage& made) {
        double sum = 0;
        for (size_t i = size_t(width) * height / 2; i < made.indices.size(); ++i) {
            for (int c = 0; c < 3; ++c) {
                const double d = double(image.rgb[i * 3 + size_t(c)]) - made.palette[made.indices[i] * 3 + size_t(c)];
                sum += d * d;
            }
        }
        return sum;
    };
    auto smoothBlockError = [&](const IndexedImage& made) {
        double sum = 0;
        for (int top = 0; top < height / 2; top += 8) {
            for (int left = 0; left < width; left += 8) {
                for (int c = 0; c < 3; ++c) {
                    double want = 0, got = 0;
                    for (int y = top; y < top + 8; ++y) {
                        for (int x = left; x < left + 8; ++x) {
                            const size_t i = size_t(y) * width + x;
                            want += image.rgb[i * 3 + size_t(c)];
                            got += made.palette[made.indices[i] * 3 + size_t(c)];
                        }
                    }
                    sum += fabs(want - got);
                }
            }
        }
        return sum;
    };
    for (int bits : {4, 8}) {
        SCOPED_TRACE("bits " + std::to_string(bits));
        QuantizeOptions options;
        options.bitsPerPixel = bits;
        IndexedImage dithered, nearest;
        ASSERT_TRUE(quantizeImage(image, options, dithered, nullptr));
        options.dither = Dither::none;
        ASSERT_TRUE(quantizeImage(image, options, nearest, nullptr));
        EXPECT_LT(smoothBlockError(dithered), 0.9 * smoothBlockError(nearest));
        EXPECT_LT(busyError(dithered), 1.05 * busyError(nearest));
    }
}

TEST(Quantize, MostUsedColoursComeFirstSoRareOnesTakeTheHighIndices) {
    // 256 colours the DAC shows; colour k covers 400 - k pixels, so it
    // must get index k.
    RgbImage image;
    image.width = 320;
    image.height = 218;
    for (int k = 0; k < 256; ++k) {
        const int r = (k * 37) & 63, g = k & 63;
        const uint8_t colour[3] = {uint8_t(r << 2 | r >> 4), uint8_t(g << 2 | g >> 4), uint8_t((k >> 6) * 0x55)};
        for (int n = 0; n < 400 - k; ++n) image.rgb.insert(image.rgb.end(), colour, colour + 3);
    }
    ASSERT_EQ(image.rgb.size(), 320u * 218 * 3);
    QuantizeOptions options;
    options.dither = Dither::none;
    IndexedImage result;
    ASSERT_TRUE(quantizeImage(image, options, result, nullptr));
    ASSERT_EQ(result.colours, 256);
    std::array<uint64_t, 256> uses{};
    for (uint8_t index : result.indices) ++uses[index];
    for (int i = 0; i < 256; ++i) EXPECT_EQ(uses[size_t(i)], 400u - i) << i;
    // Every pixel keeps its colour: the palette is the picture's own.
    for (size_t i = 0; i < result.indices.size(); ++i) {
        ASSERT_EQ(0, memcmp(&result.palette[result.indices[i] * 3], &image.rgb[i * 3], 3)) << i;
    }
}

TEST(Quantize, EgaColoursComeFromTheSixtyFourAndFindThePicturesOwn) {
    const uint8_t levels[4] = {0x00, 0x55, 0xAA, 0xFF};
    // A picture of 16 EGA colours: they are the choice, whatever the dither.
    RgbImage image;
    image.width = 64;
    image.height = 16;
    for (int y = 0; y < 16; ++y) {
        const int colour = (y * 23 + 5) & 63;
        for (int x = 0; x < 64; ++x) {
            for (int c = 0; c < 3; ++c) image.rgb.push_back(levels[(colour >> (4 - 2 * c)) & 3]);
        }
    }
    for (int bits : {2, 4}) {
        QuantizeOptions options;
        options.bitsPerPixel = bits;
        options.egaColours = true;
        options.dither = bits == 4 ? Dither::floydSteinberg : Dither::ordered;
        IndexedImage result;
        ASSERT_TRUE(quantizeImage(image, options, result, nullptr));
        EXPECT_LE(result.colours, 1 << bits);
        for (int i = 0; i < result.colours * 3; ++i) {
            uint8_t v = result.palette[size_t(i)];
            EXPECT_TRUE(v == 0 || v == 0x55 || v == 0xAA || v == 0xFF) << int(v);
        }
        if (bits == 4) {
            for (size_t i = 0; i < result.indices.size(); ++i) {
                ASSERT_EQ(0, memcmp(&result.palette[result.indices[i] * 3], &image.rgb[i * 3], 3)) << i;
            }
        }
    }
    // On a gradient the 16 chosen colours are distinct EGA colours.
    QuantizeOptions options;
    options.bitsPerPixel = 4;
    options.egaColours = true;
    IndexedImage result;
    ASSERT_TRUE(quantizeImage(gradient(64, 64), options, result, nullptr));
    std::set<std::array<uint8_t, 3>> distinct;
    for (int i = 0; i < result.colours; ++i) {
        distinct.insert({result.palette[size_t(i) * 3], result.palette[size_t(i) * 3 + 1], result.palette[size_t(i) * 3 + 2]});
    }
    EXPECT_EQ(int(distinct.size()), result.colours);
    EXPECT_GE(result.colours, 8);
}

// The light of a component value on the screen (the sRGB curve), 0 to 1.
double lightOf(double value) {
    const double u = value / 255;
    return u <= 0.04045 ? u / 12.92 : pow((u + 0.055) / 1.055, 2.4);
}

TEST(Quantize, EgaDitherMixesColoursThatSpanThePictures) {
    // Two flat colours, each between EGA levels in every component. The
    // colours nearest each leave a half off by as much as 0.2 of full light
    // in a component. Dithered, by error diffusion or ordered, onto colours
    // that span them, the mean light of each half comes within 0.05 of the
    // source's own: the choice trades a little of the mean for less noise.
    const uint8_t halves[2][3] = {{0x30, 0x90, 0xC8}, {0xC0, 0x40, 0x70}};
    RgbImage image;
    image.width = 64;
    image.height = 64;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) image.rgb.insert(image.rgb.end(), halves[x / 32], halves[x / 32] + 3);
    }
    for (Dither dither : {Dither::floydSteinberg, Dither::ordered}) {
        SCOPED_TRACE(int(dither));
        QuantizeOptions options;
        options.bitsPerPixel = 4;
        options.egaColours = true;
        options.dither = dither;
        options.backgroundFirst = true;
        IndexedImage result;
        ASSERT_TRUE(quantizeImage(image, options, result, nullptr));
        EXPECT_EQ(result.palette[0] | result.palette[1] | result.palette[2], 0);
        for (int half = 0; half < 2; ++half) {
            SCOPED_TRACE(half);
            double light[3] = {};
            int pixels = 0;
            // Away from the edges, where the carried error has settled.
            for (int y = 4; y < 60; ++y) {
                for (int x = half * 32 + 4; x < half * 32 + 28; ++x, ++pixels) {
                    const uint8_t* shown = &result.palette[result.indices[size_t(y) * 64 + x] * 3];
                    for (int c = 0; c < 3; ++c) light[c] += lightOf(shown[c]);
                }
            }
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(light[c] / pixels, lightOf(halves[half][c]), 0.05) << c;
        }
    }
}

TEST(Quantize, EgaBackgroundStaysEntryZeroWhateverTheDither) {
    // A background that no pixel of the gradient is near: the choice of
    // colours for a dither must still keep it, first.
    for (int bits : {2, 3, 4}) {
        for (Dither dither : {Dither::floydSteinberg, Dither::ordered, Dither::none}) {
            SCOPED_TRACE("bits " + std::to_string(bits) + " dither " + std::to_string(int(dither)));
            QuantizeOptions options;
            options.bitsPerPixel = bits;
            options.egaColours = true;
            options.dither = dither;
            options.backgroundFirst = true;
            options.background = 0xF020D0;
            IndexedImage result;
            ASSERT_TRUE(quantizeImage(gradient(64, 64), options, result, nullptr));
            ASSERT_GE(result.colours, 2);
            EXPECT_EQ(uint32_t(result.palette[0]) << 16 | uint32_t(result.palette[1]) << 8 | result.palette[2], 0xFF00AAu);
        }
    }
}

TEST(Quantize, OneBitIsBlackAndWhiteByBrightnessAndDitheringKeepsTheMean) {
    RgbImage grey;
    grey.width = 64;
    grey.height = 64;
    grey.rgb.assign(64 * 64 * 3, 0x40);  // a quarter bright
    for (Dither dither : {Dither::none, Dither::ordered, Dither::floydSteinberg}) {
        QuantizeOptions options;
        options.bitsPerPixel = 1;
        options.dither = dither;
        IndexedImage result;
        ASSERT_TRUE(quantizeImage(grey, options, result, nullptr));
        EXPECT_EQ(result.colours, 2);
        EXPECT_EQ(std::vector<uint8_t>(result.palette.begin(), result.palette.begin() + 6),
                  (std::vector<uint8_t>{0, 0, 0, 255, 255, 255}));
        const double lit = double(std::count(result.indices.begin(), result.indices.end(), 1)) / result.indices.size();
        if (dither == Dither::none) {
            EXPECT_EQ(lit, 0.0);
        } else {
            EXPECT_NEAR(lit, 0.25, 0.02) << int(dither);
        }
    }
}

TEST(DacComponent, PicksTheNearestValueTheDacShows) {
    EXPECT_EQ(dacComponent(0), 0);
    EXPECT_EQ(dacComponent(255), 255);
    EXPECT_EQ(dacComponent(0x55), 0x55);
    EXPECT_EQ(dacComponent(0x56), 0x55);
    EXPECT_EQ(dacComponent(0x58), 0x59);
    for (int v = 0; v < 256; ++v) {
        const uint8_t shown = dacComponent(uint8_t(v));
        ASSERT_TRUE(isDacValue(shown)) << v;
        ASSERT_LE(abs(shown - v), 2) << v;
    }
}

// --- Sizes -----------------------------------------------------------------

TEST(Fit, KeepsThePicturesProportionsOnEachScreensPixels) {
    struct Case {
        FitTarget target;
        int bits, sourceWidth, sourceHeight, width, height;
    } cases[] = {
        {FitTarget::cga, 1, 640, 480, 640, 200},       // 4:3 fills every screen
        {FitTarget::hercules, 1, 640, 480, 720, 348},
        {FitTarget::ega, 4, 1024, 768, 640, 350},
        {FitTarget::vga, 4, 320, 240, 640, 480},       // enlarged
        {FitTarget::vga, 8, 640, 480, 320, 200},       // the 256-colour mode
        {FitTarget::svga, 8, 640, 480, 640, 480},
        {FitTarget::cga, 1, 1000, 1000, 480, 200},     // square: pixels 12 high to 5 wide
        {FitTarget::svga, 8, 2000, 500, 640, 160},     // wide
        {FitTarget::ega, 4, 500, 2000, 120, 350},      // tall: 350 * 48/35 / 4
    };
    for (const Case& c : cases) {
        PictureSize size = fitSize(c.sourceWidth, c.sourceHeight, screenShape(c.target, c.bits));
        EXPECT_EQ(size.width, c.width) << c.sourceWidth << "x" << c.sourceHeight << " on " << int(c.target);
        EXPECT_EQ(size.height, c.height) << c.sourceWidth << "x" << c.sourceHeight << " on " << int(c.target);
    }
}

TEST(PictureSize, SizeTexts) {
    PictureSize size;
    EXPECT_TRUE(parsePictureSize("640x480", size, nullptr));
    EXPECT_EQ(size.width, 640);
    EXPECT_EQ(size.height, 480);
    for (const char* bad : {"640", "0x10", "10x0", "32768x1", "x", "12x", "-5x5", "5x5x5", "4096x4097"}) {
        EXPECT_FALSE(parsePictureSize(bad, size, nullptr)) << bad;
    }
}

}  // namespace
