// The scan-line decoder on single lines: what it writes, what it reads, and
// the bank step of the crossing variants.
#include <gtest/gtest.h>

#include "adapters/bank_select.h"
#include "adapters/line_walk.h"
#include "adapters/mode_setup.h"
#include "control/viewer_data.h"
#include "picture/scanline_decoder.h"
#include "tests/support/core_run.h"
#include "tests/support/expected_screen.h"

namespace {

constexpr uint8_t SENTINEL = 0xEE;
constexpr uint16_t DESTINATION = 0x1000;

// A file whose PictureData is the given code bytes.
std::vector<uint8_t> fileWithData(const std::vector<uint8_t>& data, bool runLength) {
    PictureSpec spec;
    spec.width = 8;
    spec.height = 1;
    spec.bitsPerPixel = 8;
    spec.runLength = runLength;
    spec.palette = rampPalette();
    return buildPictureFile(hostViewerImage(), makeHeader(spec), spec.palette, data);
}

enum class Variant { Plain, Crossing, Output };

struct DecoderCase {
    const char* name;
    std::vector<uint8_t> code;
    bool runLength;
    uint16_t lineLength, storeLength;
    std::vector<uint8_t> written;  // bytes from the destination on
    uint16_t used;                 // source bytes the line takes
};

std::vector<uint8_t> repeat(std::vector<uint8_t> unit, int times, std::vector<uint8_t> tail = {}) {
    std::vector<uint8_t> out;
    for (int i = 0; i < times; ++i) out.insert(out.end(), unit.begin(), unit.end());
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

std::vector<uint8_t> literals(int count) {
    std::vector<uint8_t> out;
    for (int i = 0; i < count; ++i) out.push_back(uint8_t(i % 0xC0));
    return out;
}

std::vector<uint8_t> head(std::vector<uint8_t> bytes, size_t count) {
    bytes.resize(count);
    return bytes;
}

std::vector<DecoderCase> decoderCases() {
    return {
        {"640 equal bytes as ten runs of 63 and one of 10", repeat({0xFF, 0x41}, 10, {0xCA, 0x41}), true, 640, 640,
         std::vector<uint8_t>(640, 0x41), 22},
        {"a byte from 0xC0 up alone is a run of 1", {0xC1, 0xC5, 0x00}, true, 1, 1, {0xC5}, 2},
        {"a run past the line's end is read whole", {0xC6, 0x05, 0x07}, true, 4, 4, {5, 5, 5, 5}, 2},
        {"a run of 0 gives nothing", {0xC0, 0x55, 0x01, 0x02}, true, 2, 2, {1, 2}, 4},
        {"literals and runs", {0x01, 0xC3, 0xD0, 0x02, 0x09}, true, 5, 5, {1, 0xD0, 0xD0, 0xD0, 2}, 4},
        {"only storeLength bytes are written", literals(640), true, 640, 320, head(literals(640), 320), 640},
        {"storeLength inside a run", {0xC8, 0x33, 0x04}, true, 9, 3, {0x33, 0x33, 0x33}, 3},
        {"storeLength 0 writes nothing", {0xC5, 0x09, 0x03}, true, 6, 0, {}, 3},
        {"lineLength 0 still reads one code", {0xC3, 0x07, 0x11}, true, 0, 0, {}, 2},
        {"stored: storeLength of lineLength", literals(100), false, 100, 80, head(literals(100), 80), 100},
        {"stored: storeLength 0", literals(10), false, 10, 0, {}, 10},
    };
}

// Decodes one line at DESTINATION of mode 13h and reports what it wrote and
// read.
struct LineResult {
    std::vector<uint8_t> written;  // written.size() + 1 bytes from the destination
    uint16_t sourceMoved = 0;
    uint16_t lineAdvance = 0;
};

LineResult decodeOne(const DecoderCase& c, Variant variant) {
    CardConfig config;
    config.kind = CardKind::Vga;
    std::vector<uint8_t> data = c.code;
    data.resize(data.size() + 16, 0x00);
    CoreRun run(config, fileWithData(data, c.runLength));
    LineResult result;
    run.run([&] {
        biosSetMode(0x13);
        setVideoSegment(0xA000);
        for (uint16_t i = 0; i < 1024; ++i) videoWrite8(uint16_t(DESTINATION + i), SENTINEL);
        setSourceSegment(imageSegment());
        viewer.sourceOffset = IMAGE_DATA_OFFSET;
        viewer.line = {c.lineLength, c.storeLength, uint16_t(c.runLength ? 0 : 1234)};
        switch (variant) {
        case Variant::Plain: c.runLength ? decodeLine(DESTINATION) : copyLine(DESTINATION); break;
        case Variant::Crossing: c.runLength ? decodeLineCrossing(DESTINATION) : copyLineCrossing(DESTINATION); break;
        case Variant::Output: outputLine(DESTINATION); break;
        }
        result.sourceMoved = uint16_t(viewer.sourceOffset - IMAGE_DATA_OFFSET);
        result.lineAdvance = viewer.line.lineAdvance;
    });
    for (size_t i = 0; i <= c.written.size(); ++i)
        result.written.push_back(run.machine().read8(0xA0000 + DESTINATION + uint32_t(i)));
    return result;
}

}  // namespace

TEST(Decoder, LinesDecodeAsTheCodeSays) {
    for (const DecoderCase& c : decoderCases()) {
        for (Variant variant : {Variant::Plain, Variant::Crossing, Variant::Output}) {
            SCOPED_TRACE(std::string(c.name) + (variant == Variant::Plain      ? " (plain)"
                                                : variant == Variant::Crossing ? " (crossing)"
                                                                               : " (outputLine)"));
            LineResult r = decodeOne(c, variant);
            std::vector<uint8_t> expected = c.written;
            expected.push_back(SENTINEL);  // nothing beyond storeLength
            EXPECT_EQ(r.written, expected);
            EXPECT_EQ(r.sourceMoved, c.used);
            // Run-length lines count their code; stored lines leave the count.
            EXPECT_EQ(r.lineAdvance, c.runLength ? c.used : 1234);
        }
    }
}

TEST(Decoder, PlaneLinesFollowEachOtherAndAddUpTheirCode) {
    CardConfig config;
    config.kind = CardKind::Vga;
    // Two plane lines of 3 bytes: C3 11 | 01 02 03.
    CoreRun run(config, fileWithData({0xC3, 0x11, 0x01, 0x02, 0x03, 0x00}, true));
    run.run([] {
        biosSetMode(0x13);
        setVideoSegment(0xA000);
        setSourceSegment(imageSegment());
        viewer.sourceOffset = IMAGE_DATA_OFFSET;
        viewer.line = {3, 3, 0};
        decodeLine(0x0000);
        decodeLine(0x0100);
        EXPECT_EQ(viewer.line.lineAdvance, 5);
        EXPECT_EQ(viewer.sourceOffset, IMAGE_DATA_OFFSET + 5);
    });
    EXPECT_EQ(run.machine().read8(0xA0000), 0x11);
    EXPECT_EQ(run.machine().read8(0xA0002), 0x11);
    EXPECT_EQ(run.machine().read8(0xA0100), 0x01);
    EXPECT_EQ(run.machine().read8(0xA0102), 0x03);
}

// A 640-byte line from offset 0xFF00 of bank 0 (screen line 102 of a
// 640-byte-line mode): 256 bytes at the end of bank 0, 384 at the start of
// bank 1, for run-length and stored code alike.
TEST(Decoder, CrossingLineContinuesInTheNextBank) {
    std::vector<uint8_t> pixels(640);
    for (int x = 0; x < 640; ++x) pixels[x] = uint8_t((x * 7) % 0xC0);
    for (bool runLength : {true, false}) {
        SCOPED_TRACE(runLength ? "run-length" : "stored");
        CardConfig config;
        config.kind = CardKind::Paradise;
        CoreRun run(config, fileWithData(pixels, runLength));
        run.run([&] {
            viewer.options.adapter = ADAPTER_PARADISE;
            viewer.options.banked = 0xFF;
            ASSERT_TRUE(setDisplayMode());
            setVideoSegment(0xA000);
            setSourceSegment(imageSegment());
            viewer.sourceOffset = IMAGE_DATA_OFFSET;
            viewer.line = {640, 640, 0};
            outputBankedLine(lineStart(102));
            EXPECT_EQ(viewer.currentBank, 1);
            EXPECT_EQ(viewer.sourceOffset, IMAGE_DATA_OFFSET + 640);
        });
        ScreenImage screen = run.screen();
        ASSERT_EQ(screen.width, 640);
        const std::array<uint8_t, 768> palette = rampPalette();
        for (int x = 0; x < 640; ++x) {
            const uint8_t* e = palette.data() + 3 * pixels[x];
            uint32_t colour = (uint32_t(dacLevel(e[0] >> 2)) << 16) | (dacLevel(e[1] >> 2) << 8) | dacLevel(e[2] >> 2);
            ASSERT_EQ(screen.pixels[102 * 640 + x], colour) << "x " << x;
        }
        // Nothing wrapped round to the start of bank 0.
        for (int x = 0; x < 640; ++x) ASSERT_EQ(screen.pixels[x], screen.pixels[479 * 640]) << "x " << x;
    }
}

TEST(Decoder, BankStepComesAfterTheWindowsLastWrittenByte) {
    const struct {
        uint16_t destination, storeLength;
        uint16_t bankAfter;
    } cases[] = {
        {0xFD80, 640, 1},  // ends exactly on 0xFFFF: the next bank is mapped after it
        {0xFF00, 256, 1},
        {0xFF00, 255, 0},  // bytes that are not written cause no step
        {0x0100, 640, 0},
    };
    for (const auto& c : cases) {
        for (bool runLength : {true, false}) {
            SCOPED_TRACE("destination " + std::to_string(c.destination) + " store " + std::to_string(c.storeLength) +
                         (runLength ? " run-length" : " stored"));
            CardConfig config;
            config.kind = CardKind::Paradise;
            CoreRun run(config, fileWithData(std::vector<uint8_t>(640, 0x21), runLength));
            run.run([&] {
                viewer.options.adapter = ADAPTER_PARADISE;
                ASSERT_TRUE(setDisplayMode());
                selectBank(0);
                setVideoSegment(0xA000);
                setSourceSegment(imageSegment());
                viewer.sourceOffset = IMAGE_DATA_OFFSET;
                viewer.line = {640, c.storeLength, 0};
                if (runLength) decodeLineCrossing(c.destination);
                else copyLineCrossing(c.destination);
                EXPECT_EQ(viewer.currentBank, c.bankAfter);
            });
        }
    }
}
