// Whole pictures drawn on every modelled adapter, compared pixel for pixel
// with the screen that the display rules give (tests/support/expected_screen).
#include <gtest/gtest.h>

#include <string.h>

#include "adapters/adapter_table.h"
#include "adapters/mode_setup.h"
#include "control/viewer_data.h"
#include "picture/draw.h"
#include "tests/support/core_run.h"
#include "tests/support/expected_screen.h"
#include "tests/support/screen_compare.h"

namespace {

struct Display {
    const char* name;
    CardConfig card;
    AdapterId adapter;
    std::vector<int> bits;  // the kinds of picture it shows
    int width, height;      // its screen
};

CardConfig cardOf(CardKind kind) {
    CardConfig config;
    config.kind = kind;
    return config;
}

CardConfig vesaCard(int granularityKb, bool windowFunction, int windowSizeKb = 64, int bytesPerScanLine = 640) {
    CardConfig config = cardOf(CardKind::Vesa);
    config.vesa.bytesPerScanLine = bytesPerScanLine;
    config.vesa.granularityKb = granularityKb;
    config.vesa.windowFunction = windowFunction;
    config.vesa.windowSizeKb = windowSizeKb;
    return config;
}

std::vector<Display> displays() {
    return {
        {"CGA", cardOf(CardKind::Cga), ADAPTER_CGA, {1}, 640, 200},
        {"Hercules", cardOf(CardKind::Hercules), ADAPTER_HERCULES, {1}, 720, 348},
        {"EGA", cardOf(CardKind::Ega), ADAPTER_EGA, {1, 2, 3, 4}, 640, 350},
        {"VGA 16", cardOf(CardKind::Vga), ADAPTER_VGA, {1, 2, 3, 4}, 640, 480},
        {"VGA 256", cardOf(CardKind::Vga), ADAPTER_VGA, {8}, 320, 200},
        {"Paradise", cardOf(CardKind::Paradise), ADAPTER_PARADISE, {8}, 640, 480},
        {"ATI", cardOf(CardKind::Ati), ADAPTER_ATI, {8}, 640, 480},
        {"Trident", cardOf(CardKind::Trident), ADAPTER_TRIDENT, {8}, 640, 480},
        {"Tseng", cardOf(CardKind::Tseng), ADAPTER_TSENG, {8}, 640, 480},
        {"Oak", cardOf(CardKind::Oak), ADAPTER_OAK, {8}, 640, 480},
        {"VESA 64 KB far call", vesaCard(64, true), ADAPTER_VESA, {8}, 640, 480},
        {"VESA 64 KB int 10h", vesaCard(64, false), ADAPTER_VESA, {8}, 640, 480},
        {"VESA 16 KB far call", vesaCard(16, true), ADAPTER_VESA, {8}, 640, 480},
        {"VESA 16 KB int 10h", vesaCard(16, false), ADAPTER_VESA, {8}, 640, 480},
        {"VESA 4 KB far call", vesaCard(4, true), ADAPTER_VESA, {8}, 640, 480},
        {"VESA 4 KB int 10h", vesaCard(4, false), ADAPTER_VESA, {8}, 640, 480},
        // Windows smaller than 64 KB: banks of the window's size.
        {"VESA 16 KB window, 4 KB steps", vesaCard(4, true, 16), ADAPTER_VESA, {8}, 640, 480},
        {"VESA 16 KB window, 16 KB steps", vesaCard(16, false, 16), ADAPTER_VESA, {8}, 640, 480},
        {"VESA 32 KB window, 4 KB steps", vesaCard(4, false, 32), ADAPTER_VESA, {8}, 640, 480},
        {"VESA 32 KB window, 16 KB steps", vesaCard(16, true, 32), ADAPTER_VESA, {8}, 640, 480},
        // Scan lines of 1,024 bytes: every 64th line ends at its bank's end,
        // and the drawing loop's batches of lines end there.
        {"VESA 1024-byte lines", vesaCard(64, true, 64, 1024), ADAPTER_VESA, {8}, 640, 480},
    };
}

// Smooth areas with noise, flat stretches of values from 0xC0 up, and
// single odd pixels: runs, literals and single-byte runs all occur.
uint8_t photoPixel(int x, int y) {
    uint32_t h = uint32_t(x) * 2654435761u ^ uint32_t(y) * 40503u;
    h ^= h >> 13;
    if (((x >> 4) + (y >> 3)) % 3 == 0) return uint8_t(0xC0 + ((x >> 5) & 0x3F));
    if ((h & 31) == 0) return uint8_t(h >> 8);
    return uint8_t(x / 3 + y / 2 + ((h >> 20) & 3));
}

// Draws the picture as the viewer would after the adapter is settled.
ScreenImage draw(const Display& display, const std::vector<uint8_t>& file, bool* accepted = nullptr) {
    CoreRun run(display.card, file);
    bool ok = false;
    run.run([&] {
        viewer.options.adapter = display.adapter;
        viewer.options.banked = isSuperVga(display.adapter) ? 0xFF : 0;
        ok = setDisplayMode();
        if (ok) drawPicture();
    });
    EXPECT_FALSE(run.session().timedOut);
    if (accepted) *accepted = ok;
    return run.screen();
}

void expectDrawn(const Display& display, const PictureSpec& spec) {
    ScreenImage expected;
    ASSERT_TRUE(expectedScreen(spec, display.adapter, expected));
    bool accepted = false;
    ScreenImage actual = draw(display, buildPictureFile(spec), &accepted);
    ASSERT_TRUE(accepted);
    EXPECT_TRUE(sameScreen(expected, actual));
}

}  // namespace

// Every adapter with every kind of picture it takes: 1 to 4 and 8 bits,
// stored and run-length, smaller and larger than the screen (a width that
// is no multiple of 8 among them). The large 8-bit and planar pictures have
// more than 64 KB of data, and on the super VGA screens their lines 102,
// 204, 307 and 409 run across bank ends.
TEST(Draw, EveryAdapterShowsEveryKindOfPicture) {
    for (const Display& display : displays()) {
        for (int bits : display.bits) {
            for (bool runLength : {true, false}) {
                const std::pair<int, int> sizes[] = {
                    {display.width / 3 + 5, display.height / 2 + 3},
                    {display.width + 41, display.height + 19},
                };
                for (auto [width, height] : sizes) {
                    SCOPED_TRACE(std::string(display.name) + " bits " + std::to_string(bits) +
                                 (runLength ? " run-length " : " stored ") + std::to_string(width) + "x" +
                                 std::to_string(height));
                    expectDrawn(display, makeSpec(width, height, bits, runLength, photoPixel));
                }
            }
        }
    }
}

TEST(Draw, PictureShapesThatTheLinesDoNotMatch) {
    const Display vga16 = displays()[3];
    const Display vga256 = displays()[4];
    const Display paradise = displays()[5];
    // Planes ignore bytesPerLine.
    PictureSpec planes = makeSpec(203, 50, 3, true, photoPixel);
    planes.bytesPerLine = 3;
    expectDrawn(vga16, planes);
    // A 1-bit line longer than the width says: the padding is clear.
    PictureSpec padded = makeSpec(100, 40, 1, false, photoPixel);
    padded.bytesPerLine = 30;
    expectDrawn(vga16, padded);
    // An 8-bit picture on the 320x200 screen and on a super VGA one.
    expectDrawn(vga256, makeSpec(640, 480, 8, true, photoPixel));
    expectDrawn(paradise, makeSpec(320, 200, 8, true, photoPixel));
    // Height 0 draws nothing: the whole screen shows pixel value 0.
    expectDrawn(paradise, makeSpec(640, 0, 8, true, photoPixel));
}

// Run-length lines with literal stretches of every length and a run at
// every position of a line's first 16 bytes, in pictures whose data fill
// whole 64 KB segments: a line ends exactly after its literals, or one short
// of them, or inside a word of them. A line that took one code too many
// would shift every line after it.
TEST(Draw, LiteralStretchesEndTheirLinesExactly) {
    const Display vga256 = displays()[4];
    for (int width : {7, 8, 9, 15, 16, 17, 24, 25, 40}) {
        for (int runAt : {-1, 0, 1, 6, 7, 8, 9, 15}) {
            SCOPED_TRACE("width " + std::to_string(width) + ", run at " + std::to_string(runAt));
            int height = 70000 / width + 1;
            expectDrawn(vga256, makeSpec(width, height, 8, true, [&](int x, int y) {
                            if (x == runAt) return uint8_t(0xC0 + (y & 0x3F));  // a run of one
                            return uint8_t((x * 7 + y) % 0xC0);                   // a literal
                        }));
        }
    }
}

// A file that ends inside a line: the lines before it are whole, the lines
// after it are never started.
TEST(Draw, FileCutShortEndsThePicture) {
    const Display paradise = displays()[5];
    for (bool runLength : {true, false}) {
        SCOPED_TRACE(runLength ? "run-length" : "stored");
        PictureSpec spec = makeSpec(640, 300, 8, runLength, photoPixel);
        std::vector<uint8_t> file = buildPictureFile(spec);
        // Cut in the middle of line 150.
        size_t lineStart = 0;
        for (int y = 0; y < 150; ++y) {
            std::vector<uint8_t> line = lineBytes(spec, y);
            lineStart += runLength ? runLengthEncodeLine(line.data(), line.size()).size() : line.size();
        }
        file.resize(DOS_HEADER_BYTES + IMAGE_DATA_OFFSET + lineStart + 10);
        ScreenImage actual = draw(paradise, file);
        ScreenImage expected;
        ASSERT_TRUE(expectedScreen(spec, paradise.adapter, expected));
        ASSERT_EQ(actual.pixels.size(), expected.pixels.size());
        for (int y = 0; y < 480; ++y) {
            if (y == 150) continue;  // partly drawn
            const uint32_t* want = y < 150 ? &expected.pixels[size_t(y) * 640] : &expected.pixels[479 * 640];
            ASSERT_EQ(memcmp(want, &actual.pixels[size_t(y) * 640], 640 * 4), 0) << "line " << y;
        }
    }
}

TEST(Draw, CursorIsNormalisedOncePerLine) {
    // One stored line of 500 bytes: from S:0x2970 to S+0x297:0x1F4.
    PictureSpec spec = makeSpec(500, 1, 8, false, photoPixel);
    CoreRun run(cardOf(CardKind::Vga), spec);
    run.run([] {
        viewer.options.adapter = ADAPTER_VGA;
        ASSERT_TRUE(setDisplayMode());
        drawPicture();
        EXPECT_EQ(viewer.source.segment, imageSegment() + 0x297);
        EXPECT_EQ(viewer.source.offset, 0x1F4);
        EXPECT_EQ(viewer.line.storeLength, 320);
        EXPECT_EQ(viewer.line.lineLength, 500);
    });
}

TEST(Draw, PlanesGoThroughTheMapMaskInOrder) {
    for (int bits : {2, 3, 4}) {
        CoreRun run(cardOf(CardKind::Vga), makeSpec(16, 1, bits, true, photoPixel));
        run.run([] {
            viewer.options.adapter = ADAPTER_VGA;
            ASSERT_TRUE(setDisplayMode());
        });
        std::vector<int> masks;
        for (const PortAccess& p : run.portsOf(drawPicture))
            if (p.write && p.port == 0x3C5) masks.push_back(p.value);
        std::vector<int> expected;
        for (int k = 0; k < bits; ++k) expected.push_back(1 << k);
        expected.push_back(0x0F);
        EXPECT_EQ(masks, expected) << "bits " << bits;
    }
}

// Headers whose sizes are zero, negative or huge: the drawing stays in video
// memory (conventional memory is unchanged) and ends.
TEST(Draw, BadHeadersWriteOnlyVideoMemory) {
    struct Bad {
        int16_t width, height, bytesPerLine, bits;
        bool runLength;
    };
    const Bad cases[] = {
        {0, 10, 0, 8, true},        {-5, 10, -2, 8, true},  {-5, 10, -2, 8, false},
        {32767, 3, 32767, 8, true}, {640, -1, 640, 8, false}, {-100, 5, 0, 4, true},
        {-100, 5, 0, 4, false},     {0, 20, 32767, 1, true},  {32767, 20, -1, 1, false},
        {9, 9, 9, 16, true},
    };
    for (const Bad& bad : cases) {
        for (const Display& display : {displays()[0], displays()[3], displays()[4], displays()[5]}) {
            SCOPED_TRACE(std::string(display.name) + " width " + std::to_string(bad.width) + " height " +
                         std::to_string(bad.height) + " bytes " + std::to_string(bad.bytesPerLine) + " bits " +
                         std::to_string(bad.bits));
            PictureSpec spec = makeSpec(64, 4, 8, bad.runLength, photoPixel);
            PictureHeader header = makeHeader(spec);
            header.width = bad.width;
            header.height = bad.height;
            header.bytesPerLine = bad.bytesPerLine;
            header.bitsPerPixel = bad.bits;
            std::vector<uint8_t> data(3000);
            for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 37);
            CoreRun run(display.card, buildPictureFile(hostViewerImage(), header, spec.palette, data));
            bool accepted = false;
            run.run([&] {
                viewer.options.adapter = display.adapter;
                viewer.options.banked = isSuperVga(display.adapter) ? 0xFF : 0;
                accepted = setDisplayMode();
            });
            if (!accepted) continue;
            // Above the BIOS data area, whose tick count the timer moves on.
            const uint8_t* ram = run.machine().ram();
            std::vector<uint8_t> before(ram + 0x500, ram + 0xA0000);
            run.run(drawPicture);
            EXPECT_FALSE(run.session().timedOut);
            EXPECT_EQ(memcmp(before.data(), ram + 0x500, before.size()), 0);
        }
    }
}
