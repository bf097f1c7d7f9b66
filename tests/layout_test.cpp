// The self-executing picture layout as the viewer reads it, and as the
// writer puts it down.
#include <gtest/gtest.h>

#include <string.h>

#include "tests/support/pictures.h"
#include "tests/support/screen_compare.h"

namespace {

uint16_t wordAt(const std::vector<uint8_t>& file, size_t at) { return uint16_t(file[at] | (file[at + 1] << 8)); }

void putWord(std::vector<uint8_t>& file, size_t at, uint16_t value) {
    file[at] = value & 0xFF;
    file[at + 1] = value >> 8;
}

const size_t kHeader = DOS_HEADER_BYTES + IMAGE_HEADER_OFFSET;

TEST(Layout, HeaderAndPaletteStandWhereTheViewerReadsThem) {
    PictureSpec spec = patternPicture(40, 3, 4, false);
    std::vector<uint8_t> file = buildPictureFile(spec);
    EXPECT_EQ(wordAt(file, kHeader + 0x00), 0xA7CE);
    EXPECT_EQ(wordAt(file, kHeader + 0x02), 1);
    EXPECT_EQ(wordAt(file, kHeader + 0x04), 5);
    EXPECT_EQ(wordAt(file, kHeader + 0x06), 0x2970);
    EXPECT_EQ(wordAt(file, kHeader + 0x08), 40);
    EXPECT_EQ(wordAt(file, kHeader + 0x0A), 3);
    EXPECT_EQ(wordAt(file, kHeader + 0x0E), 4);
    EXPECT_EQ(wordAt(file, kHeader + 0x10), ENCODING_STORED);
    EXPECT_EQ(0, memcmp(file.data() + DOS_HEADER_BYTES + 0x36, spec.palette.data(), 768));
    // A stored 4-plane line of 40 pixels: 4 plane lines of 5 bytes, from 0x2970.
    EXPECT_EQ(file.size(), DOS_HEADER_BYTES + 0x2970 + 3 * 4 * 5u);
}

TEST(Layout, DosHeaderSizeFieldsAtAndAroundMultiplesOf512) {
    // The data sizes put the file at 512k - 1, 512k and 512k + 1 bytes.
    const uint32_t base = DOS_HEADER_BYTES + 0x2970;  // 11136 bytes = 21.75 pages
    for (uint32_t total : {11264u - 1, 11264u, 11264u + 1, 11776u, 11136u}) {
        std::vector<uint8_t> data(total - base, 0x11);
        std::vector<uint8_t> file = buildPictureFile(hostViewerImage(), makeHeader(patternPicture(1, 0, 8)),
                                                     std::array<uint8_t, 768>{}, data);
        ASSERT_EQ(file.size(), total);
        EXPECT_EQ(wordAt(file, 0x02), total % 512) << total;
        EXPECT_EQ(wordAt(file, 0x04), (total + 511) / 512) << total;
    }
    std::vector<uint8_t> file = buildPictureFile(patternPicture(8, 1, 8));
    const uint16_t fixed[][2] = {{0x06, 0}, {0x08, 0x20}, {0x0A, 0}, {0x0C, 0xFFFF}, {0x0E, 0x0277},
                                 {0x10, 0x0200}, {0x12, 0}, {0x14, 0}, {0x16, 0}, {0x18, 0x22}, {0x1A, 0}};
    for (const auto& field : fixed) EXPECT_EQ(wordAt(file, field[0]), field[1]) << field[0];
    const uint8_t tail[6] = {0x01, 0x00, 0xFB, 0x20, 0x72, 0x6A};
    EXPECT_EQ(0, memcmp(file.data() + 0x1C, tail, 6));
}

TEST(Layout, DataIsReadFrom0x2970WhateverTheHeaderSays) {
    std::vector<uint8_t> file = buildPictureFile(patternPicture(320, 200, 8));
    RunResult plain = runOn(CardKind::Vga, file, " /W00");
    for (uint16_t offset : {0x0000, 0x1234, 0xFFFF}) {
        std::vector<uint8_t> moved = file;
        putWord(moved, kHeader + 0x06, offset);
        RunResult run = runOn(CardKind::Vga, moved, " /W00");
        EXPECT_TRUE(sameScreen(plain.displayScreen, run.displayScreen)) << offset;
    }
}

TEST(Layout, SignatureVersionAndCreatorChangeNothing) {
    std::vector<uint8_t> file = buildPictureFile(patternPicture(100, 50, 8));
    RunResult plain = runOn(CardKind::Vga, file, " /W00");
    std::vector<uint8_t> changed = file;
    putWord(changed, kHeader + 0x00, 0x1234);
    putWord(changed, kHeader + 0x02, 9);
    putWord(changed, kHeader + 0x04, 9);
    memset(changed.data() + kHeader + 0x1A, 'X', 25);  // no NUL in the creator text
    RunResult run = runOn(CardKind::Vga, changed, " /W00");
    EXPECT_TRUE(sameScreen(plain.displayScreen, run.displayScreen));
}

TEST(Layout, AFileCutShortDrawsTheLinesItHolds) {
    PictureSpec spec = patternPicture(320, 100, 8, false);  // stored: 320 bytes a line
    std::vector<uint8_t> file = buildPictureFile(spec);
    RunResult whole = runOn(CardKind::Vga, file, " /W00");
    std::vector<uint8_t> cut(file.begin(), file.end() - 320 * 60);  // 40 lines remain
    RunResult run = runOn(CardKind::Vga, cut, " /W00");
    ASSERT_TRUE(run.exited);
    ASSERT_EQ(run.displayScreen.width, 320);
    const auto& got = run.displayScreen.pixels;
    const auto& full = whole.displayScreen.pixels;
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + 320 * 40, full.begin()));
    // Below the last whole line the screen stays as the mode set cleared it.
    EXPECT_TRUE(std::all_of(got.begin() + 320 * 40, got.end(), [&](uint32_t p) { return p == got.back(); }));
    EXPECT_NE(std::vector<uint32_t>(got.begin() + 320 * 40, got.begin() + 320 * 41),
              std::vector<uint32_t>(full.begin() + 320 * 40, full.begin() + 320 * 41));
}

TEST(Layout, TheModelLoadsNoMoreThanTheHeaderDeclares) {
    std::vector<uint8_t> file = buildPictureFile(patternPicture(320, 20, 8, false));
    std::vector<uint8_t> stale = file;
    putWord(stale, 0x04, wordAt(file, 0x04) - 4);  // 2 KB fewer declared: the last lines are not loaded
    RunResult run = runOn(CardKind::Vga, stale, " /W00");
    RunResult whole = runOn(CardKind::Vga, file, " /W00");
    EXPECT_NE(run.displayScreen.pixels, whole.displayScreen.pixels);
}

}  // namespace
