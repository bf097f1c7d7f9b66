// Helper of run_quality.sh: makes the test picture and measures PSNR.
//
//   quality_tool picture OUT.png [WIDTH HEIGHT]   a photograph-like test picture
//   quality_tool psnr SOURCE.png OTHER.png        PSNR in dB over R, G and B of
//                                                 OTHER as a VGA shows it: each
//                                                 component through the 6-bit DAC
//
// The picture is test_photo.h's.
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include <png.h>

#include "test_photo.h"

namespace {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};

bool readRgb(const char* path, Image& image) {
    png_image png;
    memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path)) {
        fprintf(stderr, "%s: %s\n", path, png.message);
        return false;
    }
    png.format = PNG_FORMAT_RGB;
    image.width = int(png.width);
    image.height = int(png.height);
    image.rgb.resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr)) {
        fprintf(stderr, "%s: %s\n", path, png.message);
        return false;
    }
    return true;
}

bool writeRgb(const char* path, const Image& image) {
    png_image png;
    memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = uint32_t(image.width);
    png.height = uint32_t(image.height);
    png.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&png, path, 0, image.rgb.data(), 0, nullptr)) {
        fprintf(stderr, "%s: %s\n", path, png.message);
        return false;
    }
    return true;
}

Image makePicture(int width, int height) {
    Image image;
    image.width = width;
    image.height = height;
    image.rgb = test_photo::makePicture(width, height);
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && strcmp(argv[1], "picture") == 0) {
        const int width = argc >= 5 ? atoi(argv[3]) : 640;
        const int height = argc >= 5 ? atoi(argv[4]) : 480;
        return writeRgb(argv[2], makePicture(width, height)) ? 0 : 1;
    }
    if (argc == 4 && strcmp(argv[1], "psnr") == 0) {
        Image a, b;
        if (!readRgb(argv[2], a) || !readRgb(argv[3], b)) return 1;
        if (a.width != b.width || a.height != b.height) {
            fprintf(stderr, "the pictures differ in size\n");
            return 1;
        }
        double sum = 0;
        for (size_t i = 0; i < a.rgb.size(); ++i) {
            // The DAC keeps the top 6 bits and shows level k as (k << 2) | (k >> 4).
            const int shown = (b.rgb[i] & 0xFC) | (b.rgb[i] >> 6);
            const double d = double(a.rgb[i]) - shown;
            sum += d * d;
        }
        const double mse = sum / double(a.rgb.size());
        printf("%.2f\n", mse == 0 ? 99.0 : 10 * log10(255.0 * 255.0 / mse));
        return 0;
    }
    fprintf(stderr, "usage: quality_tool picture OUT.png [W H] | psnr A.png B.png\n");
    return 2;
}
