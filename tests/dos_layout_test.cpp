// The built DOS program against the self-executing picture layout: every
// fixed byte of the DOS header, the jump, the records and the stack of
// build/dos/PICSTUB.EXE, and the size fields of pictures written behind it.
#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tools/lib/picture_file.h"

namespace {

uint16_t word(const std::vector<uint8_t>& bytes, size_t at) { return uint16_t(bytes[at] | bytes[at + 1] << 8); }

// PICSTUB.EXE sits in dos/ beside the test programs' folder.
std::string programPath() {
    char self[PATH_MAX] = {};
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string path(self, length > 0 ? size_t(length) : 0);
    return path.substr(0, path.rfind('/')) + "/dos/PICSTUB.EXE";
}

class DosLayout : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        if (!readFileBytes(programPath(), file, &error)) GTEST_SKIP() << "no DOS program built: " << error;
        ASSERT_EQ(file.size(), DOS_HEADER_BYTES + IMAGE_DATA_OFFSET);
    }
    uint8_t image(size_t offset) const { return file[DOS_HEADER_BYTES + offset]; }
    uint16_t imageWord(size_t offset) const { return word(file, DOS_HEADER_BYTES + offset); }
    std::vector<uint8_t> file;
};

TEST_F(DosLayout, DosHeaderHoldsEveryFixedValue) {
    struct Field {
        size_t offset;
        uint16_t value;
    };
    const uint32_t size = DOS_HEADER_BYTES + IMAGE_DATA_OFFSET;
    const Field fields[] = {
        {0x00, 0x5A4D}, {0x02, uint16_t(size % 512)}, {0x04, uint16_t((size + 511) / 512)},
        {0x06, 0},      {0x08, 0x0020},               {0x0A, 0},
        {0x0C, 0xFFFF}, {0x0E, 0x0277},               {0x10, 0x0200},
        {0x12, 0},      {0x14, 0},                    {0x16, 0},
        {0x18, 0x0022}, {0x1A, 0},
    };
    for (const Field& field : fields) EXPECT_EQ(word(file, field.offset), field.value) << "at " << field.offset;
    const uint8_t tail[6] = {0x01, 0x00, 0xFB, 0x20, 0x72, 0x6A};
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(file[0x1C + i], tail[i]) << "at " << 0x1C + i;
    for (size_t i = 0x22; i < DOS_HEADER_BYTES; ++i) ASSERT_EQ(file[i], 0) << "at " << i;
    // SS:SP 0277:0200 is the top of the stack at image offset 0x2970.
    EXPECT_EQ(0x0277 * 16 + 0x0200, IMAGE_DATA_OFFSET);
}

TEST_F(DosLayout, JumpLandsOnTheEntryInsideTheViewer) {
    ASSERT_EQ(image(0), 0xE9);
    uint16_t entry = uint16_t(3 + imageWord(1));
    EXPECT_GE(entry, IMAGE_VIEWER_OFFSET);
    EXPECT_LT(entry, IMAGE_STACK_OFFSET);
    // The entry begins with CLD, then PUSHF of the processor check.
    EXPECT_EQ(image(entry), 0xFC);
    EXPECT_EQ(image(entry + 1), 0x9C);
}

TEST_F(DosLayout, HeaderRecordPaletteAndStack) {
    EXPECT_EQ(imageWord(0x03), PICTURE_SIGNATURE);
    EXPECT_EQ(imageWord(0x05), 1);
    EXPECT_EQ(imageWord(0x07), 5);
    EXPECT_EQ(imageWord(0x09), IMAGE_DATA_OFFSET);
    for (size_t at = 0x0B; at < 0x1D; ++at) EXPECT_EQ(image(at), 0) << "picture fields and reserved at " << at;
    std::string creator;
    for (size_t at = 0x1D; at < 0x36 && image(at) != 0; ++at) creator += char(image(at));
    EXPECT_EQ(creator, "picstub 1.5");
    for (size_t at = 0x1D + creator.size(); at < 0x36; ++at) EXPECT_EQ(image(at), 0) << "at " << at;
    for (size_t at = IMAGE_PALETTE_OFFSET; at < IMAGE_VIEWER_OFFSET; ++at) ASSERT_EQ(image(at), 0) << "at " << at;
    for (size_t at = IMAGE_STACK_OFFSET; at < IMAGE_DATA_OFFSET; ++at) ASSERT_EQ(image(at), 0) << "at " << at;
}

// The writer behind the real viewer: size fields at and around whole pages,
// the viewer's own bytes unchanged, the picture right after the stack.
TEST_F(DosLayout, PicturesBehindTheViewerHaveRightSizesAndKeepItsBytes) {
    std::vector<uint8_t> viewerImage;
    std::string error;
    ASSERT_TRUE(viewerImageFromFile(file, viewerImage, &error)) << error;
    PictureHeader header = {};
    std::array<uint8_t, 768> palette{};
    palette[0] = 0x11;
    const uint32_t base = DOS_HEADER_BYTES + IMAGE_DATA_OFFSET;  // 11120 bytes without data
    for (uint32_t pages : {22u, 23u, 150u}) {
        for (int delta : {-1, 0, 1}) {
            uint32_t size = pages * 512 + delta;
            if (size < base) continue;
            std::vector<uint8_t> data(size - base, 0x42);
            std::vector<uint8_t> picture = buildPictureFile(viewerImage, header, palette, data);
            ASSERT_EQ(picture.size(), size);
            EXPECT_EQ(word(picture, 2), size % 512) << size;
            EXPECT_EQ(word(picture, 4), delta == 1 ? pages + 1 : pages) << size;
            for (size_t i = 0; i < DOS_HEADER_BYTES; ++i) {
                if (i < 2 || i > 5) {
                    ASSERT_EQ(picture[i], file[i]) << "header byte " << i << " of " << size;
                }
            }
            for (size_t at = IMAGE_VIEWER_OFFSET; at < IMAGE_DATA_OFFSET; ++at)
                ASSERT_EQ(picture[DOS_HEADER_BYTES + at], file[DOS_HEADER_BYTES + at]) << "image " << at;
            EXPECT_EQ(picture[DOS_HEADER_BYTES + IMAGE_PALETTE_OFFSET], 0x11);
            if (!data.empty()) {
                EXPECT_EQ(picture[base], 0x42);
            }
        }
    }
}

}  // namespace
