// The page's scaler against picexe's loader: the same source scaled to the
// same size gives the same pixels, so that the page's pictures score as
// the native ones do.
#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "tests/support/image_writer.h"
#include "tests/support/scratch_dir.h"
#include "tools/lib/image_load.h"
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
    // Shrinking alone agrees exactly; enlarging rounds its sums once
    // where the loader rounds them twice. A JPEG that its decoder reduces
    // while decoding is reduced from the decoded pixels in the page.
    int largestDifference;
    double leastPsnr;
};

TEST(PageScale, ScalesAsPicexesLoaderDoes) {
    const Case cases[] = {
        {".png", 640, 480, 320, 200, 0, INFINITY},     // resampled, shrinks of 2 and 2.4
        {".png", 640, 480, 200, 200, 0, INFINITY},     // an even count of taps rounded up to odd
        {".png", 2001, 1503, 300, 200, 0, INFINITY},   // blocks of 3 that do not divide the size, then resampled
        {".png", 1234, 300, 1234, 100, 0, INFINITY},   // one direction only
        {".png", 640, 480, 720, 348, 1, 55},           // shrunk down, enlarged across
        {".png", 100, 80, 333, 250, 1, 55},            // enlarged both ways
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

}  // namespace
