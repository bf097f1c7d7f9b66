// The page's pixels against picexe's loader: the same source scaled to the
// same size gives the same pixels, whether the page scales what the
// browser decoded or decodes a JPEG itself, so that the page's pictures
// score as the native ones do.
#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/image_writer.h"
#include "tests/support/scratch_dir.h"
#include "tools/lib/image_load.h"
#include "web/src/page_jpeg.h"
#include "web/src/page_scale.h"

namespace {

// A gradient with hard-edged discs and fine stripes: edges and detail at
// every scale, where a misplaced or mis-weighted kernel shows.
TestImage busyImage(int width, int height) {
    TestImage image{width, height, std::vector<uint8_t>(size_t(width) * size_t(height) * 3)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = image.rgb.data() + (size_t(y) * size_t(width) + size_t(x)) * 3;
            p[0] = uint8_t(x * 255 / width);
            p[1] = uint8_t(y * 255 / height);
            p[2] = uint8_t((x / 3 + y / 5) % 2 ? 200 : 40);
            for (int i = 0; i < 12; ++i) {
                const int cx = (i * 97 * width / 640) % width, cy = (i * 53 * height / 480) % height;
                const int r = (10 + i * 7 % 50) * width / 640 + 2;
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) < r * r) {
                    p[0] = uint8_t(i * 40);
                    p[1] = uint8_t(255 - i * 20);
                    break;
                }
            }
        }
    }
    return image;
}

RgbImage load(const std::string& path, Framing framing, int width, int height) {
    LoadRequest request;
    request.frame.framing = framing;
    request.frame.size = {width, height};
    RgbImage image;
    std::string error;
    EXPECT_EQ(loadImage(path, request, image, &error), LoadStatus::ok) << error;
    return image;
}

// PSNR in dB of `a` against `b`, infinite when they are the same.
double psnr(const RgbImage& a, const RgbImage& b) {
    double squares = 0;
    for (size_t i = 0; i < a.rgb.size(); ++i) squares += (a.rgb[i] - b.rgb[i]) * (a.rgb[i] - b.rgb[i]);
    return squares == 0 ? INFINITY : 10 * log10(255.0 * 255.0 * double(a.rgb.size()) / squares);
}

int largestDifference(const RgbImage& a, const RgbImage& b) {
    int largest = 0;
    for (size_t i = 0; i < a.rgb.size(); ++i) largest = std::max(largest, abs(a.rgb[i] - b.rgb[i]));
    return largest;
}

struct Case {
    const char* suffix;  // the file the source is written to
    int sourceWidth, sourceHeight, width, height;
    // Scaled pixels agree exactly, but for a JPEG that its decoder reduces
    // while decoding: that the page reduces from the pixels the browser
    // decoded, when it leaves the JPEG to the browser.
    int largestDifference;
    double leastPsnr;
};

TEST(PageScale, ScalesAsPicexesLoaderDoes) {
    const Case cases[] = {
        {".png", 640, 480, 320, 200, 0, INFINITY},     // resampled, shrinks of 2 and 2.4
        {".png", 640, 480, 200, 200, 0, INFINITY},     // an even count of taps rounded up to odd
        {".png", 2003, 1505, 300, 200, 0, INFINITY},   // blocks of 3 that do not divide the size, then resampled
        {".png", 641, 400, 160, 400, 0, INFINITY},     // positions across that fall on the 1/64 grid's edges
        {".png", 1234, 300, 1234, 100, 0, INFINITY},   // one direction only
        {".png", 640, 480, 720, 348, 0, INFINITY},     // shrunk down, enlarged across
        {".png", 100, 80, 333, 250, 0, INFINITY},      // enlarged both ways
        {".png", 301, 170, 640, 200, 0, INFINITY},     // enlarged both ways, by other factors
        {".jpg[Q=90]", 3000, 2250, 640, 480, 4, 48},   // reduced by 4 while decoding (50.5 dB)
        {".jpg[Q=90]", 3001, 2253, 180, 100, 4, 48},   // by 8, the sizes not whole blocks (53.5 dB)
        {".jpg[Q=90]", 640, 480, 400, 300, 0, INFINITY},  // too little shrink to reduce while decoding
    };
    const std::filesystem::path dir = testScratchDir("page_scale_test_");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.suffix) + " " + std::to_string(c.sourceWidth) + "x" + std::to_string(c.sourceHeight) +
                     " to " + std::to_string(c.width) + "x" + std::to_string(c.height));
        const std::string path = (dir / (std::string("source") + c.suffix)).string();
        ASSERT_TRUE(writeTestImage(path, busyImage(c.sourceWidth, c.sourceHeight)));
        const std::string file = path.substr(0, path.find('['));
        const RgbImage native = load(file, Framing::exact, c.width, c.height);
        const bool jpeg = file.ends_with(".jpg");
        const RgbImage page = scaleLikeLoader(load(file, Framing::original, 0, 0), c.width, c.height,
                                              jpeg ? SourceKind::jpeg : SourceKind::other);
        ASSERT_EQ(page.width, native.width);
        ASSERT_EQ(page.height, native.height);
        EXPECT_LE(largestDifference(page, native), c.largestDifference);
        EXPECT_GE(psnr(page, native), c.leastPsnr);
    }
    std::filesystem::remove_all(dir);
}

std::vector<uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The page's own decoding, to the size `load` asks the loader for.
RgbImage pageJpeg(const std::string& path, int width, int height) {
    const std::vector<uint8_t> bytes = fileBytes(path);
    RgbImage image;
    std::string error;
    EXPECT_EQ(loadJpegLikeLoader(bytes.data(), bytes.size(), width, height, image, &error), PageJpeg::ok) << error;
    return image;
}

void expectSame(const RgbImage& page, const RgbImage& native) {
    ASSERT_EQ(page.width, native.width);
    ASSERT_EQ(page.height, native.height);
    EXPECT_EQ(largestDifference(page, native), 0);
}

TEST(PageJpeg, DecodesAsPicexesLoaderDoes) {
    struct JpegCase {
        int sourceWidth, sourceHeight, width, height;
        Saved how;
    };
    const JpegCase cases[] = {
        {3001, 2253, 180, 100, Saved::plain},        // reduced by 8 while decoding, the sizes not whole blocks
        {3000, 2250, 640, 480, Saved::plain},        // by 4
        {1283, 961, 300, 200, Saved::plain},         // by 2
        {640, 480, 400, 300, Saved::plain},          // not reduced
        {640, 480, 720, 348, Saved::plain},          // shrunk down, enlarged across
        {2001, 1501, 320, 200, Saved::grey},         // one grey channel, reduced by 4
        {1283, 961, 300, 200, Saved::p3Profile},     // wider colours, converted by their profile
        {3000, 2250, 640, 480, Saved::srgbProfile},  // an sRGB profile, as browsers write them
    };
    const std::filesystem::path dir = testScratchDir("page_jpeg_test_");
    for (const JpegCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.sourceWidth) + "x" + std::to_string(c.sourceHeight) + " to " +
                     std::to_string(c.width) + "x" + std::to_string(c.height));
        const std::string path = (dir / "source.jpg").string();
        ASSERT_TRUE(writeTestImage(path + "[Q=90]", busyImage(c.sourceWidth, c.sourceHeight), c.how));
        expectSame(pageJpeg(path, c.width, c.height), load(path, Framing::exact, c.width, c.height));
    }
    std::filesystem::remove_all(dir);
}

// A profile that cannot be read (its signature broken here) is passed over
// in the page as natively: the pixels are taken as sRGB.
TEST(PageJpeg, PassesOverAProfileThatCannotBeRead) {
    const std::filesystem::path dir = testScratchDir("page_jpeg_test_");
    const std::string path = (dir / "broken.jpg").string();
    ASSERT_TRUE(writeTestImage(path, busyImage(640, 480), Saved::p3Profile));
    std::vector<uint8_t> bytes = fileBytes(path);
    const std::string signature = "acsp";
    const auto at = std::search(bytes.begin(), bytes.end(), signature.begin(), signature.end());
    ASSERT_NE(at, bytes.end());
    *at = 'x';
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    const RgbImage native = load(path, Framing::exact, 400, 300);
    expectSame(pageJpeg(path, 400, 300), native);
    // Unconverted, the wider colours stay as they are stored.
    ASSERT_TRUE(writeTestImage(path, busyImage(640, 480), Saved::p3Profile));
    EXPECT_GT(largestDifference(native, load(path, Framing::exact, 400, 300)), 8);
    std::filesystem::remove_all(dir);
}

// Stored one way and shown another: the page scales as stored and turns the
// result, as the loader does, for every orientation.
TEST(PageJpeg, TurnsUprightAsPicexesLoaderDoes) {
    const std::filesystem::path dir = testScratchDir("page_jpeg_test_");
    const std::string path = (dir / "turned.jpg").string();
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE("orientation " + std::to_string(orientation));
        ASSERT_TRUE(writeTestImageOriented(path, busyImage(1283, 801), orientation));
        expectSame(pageJpeg(path, 160, 120), load(path, Framing::exact, 160, 120));
        JpegHeader header;
        std::string error;
        const std::vector<uint8_t> bytes = fileBytes(path);
        ASSERT_EQ(readJpegHeader(bytes.data(), bytes.size(), header, &error), PageJpeg::ok);
        EXPECT_EQ(header.orientation, orientation);
    }
    std::filesystem::remove_all(dir);
}

// A CMYK JPEG goes to the browser's decoder, which converts its colours;
// what is not a JPEG at all is damaged.
TEST(PageJpeg, LeavesCmykToTheBrowserAndNamesDamage) {
    const std::filesystem::path dir = testScratchDir("page_jpeg_test_");
    {
        const std::string path = (dir / "cmyk.jpg").string();
        ASSERT_TRUE(writeTestImage(path, busyImage(64, 48), Saved::cmyk));
        const std::vector<uint8_t> bytes = fileBytes(path);
        RgbImage image;
        std::string error;
        EXPECT_EQ(loadJpegLikeLoader(bytes.data(), bytes.size(), 32, 24, image, &error), PageJpeg::leftToBrowser);
        EXPECT_EQ(error, "its colours are CMYK");
    }
    const std::string path = (dir / "plain.jpg").string();
    ASSERT_TRUE(writeTestImage(path, busyImage(64, 48)));
    std::vector<uint8_t> bytes = fileBytes(path);
    bytes[3] ^= 0xFF;  // the first segment is no longer one the decoder knows
    RgbImage image;
    std::string error;
    EXPECT_EQ(loadJpegLikeLoader(bytes.data(), bytes.size(), 32, 24, image, &error), PageJpeg::damaged);
    EXPECT_FALSE(error.empty());
    std::filesystem::remove_all(dir);
}

// EXIF directories cut short or of the wrong kind give the upright default
// and read nothing beyond the segment.
TEST(PageJpeg, ReadsTheOrientationOnlyFromAWholeEntry) {
    // "Exif\0\0", a big-endian TIFF header, one entry: 0x0112 SHORT 1 = 6.
    const std::vector<uint8_t> whole = {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1,
                                        0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 6, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(exifOrientation(whole.data(), whole.size()), 6);
    for (size_t cut = 0; cut < whole.size() - 4; ++cut) {
        const std::vector<uint8_t> part(whole.begin(), whole.begin() + long(cut));
        EXPECT_EQ(exifOrientation(part.data(), part.size()), 1) << cut << " bytes";
    }
    std::vector<uint8_t> little = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0,
                                   0x12, 0x01, 3, 0, 1, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(exifOrientation(little.data(), little.size()), 8);
    little[24] = 9;  // not an orientation
    EXPECT_EQ(exifOrientation(little.data(), little.size()), 1);
    std::vector<uint8_t> far = whole;
    far[13] = 0xF0;  // the directory beyond the segment
    EXPECT_EQ(exifOrientation(far.data(), far.size()), 1);
}

}  // namespace
