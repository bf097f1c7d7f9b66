// Helper of run_quality.sh: makes the test picture and measures PSNR.
//
//   quality_tool picture OUT.png [WIDTH HEIGHT]   a photograph-like test picture
//   quality_tool psnr SOURCE.png OTHER.png        PSNR in dB over R, G and B of
//                                                 OTHER as a VGA shows it: each
//                                                 component through the 6-bit DAC
//   quality_tool seen SOURCE.png OTHER.png [LEFT TOP]
//                                                 three PSNRs: as psnr; after a
//                                                 Gaussian blur (sigma 1 pixel) of
//                                                 both pictures' values; and after
//                                                 that blur of their light (sRGB
//                                                 curve), back in values: how a
//                                                 dithered picture looks from a
//                                                 normal distance, where the eye
//                                                 mixes neighbouring pixels' light.
//                                                 With LEFT TOP, SOURCE is set
//                                                 against the part of OTHER at
//                                                 that place (a picture centred
//                                                 on its screen)
//   quality_tool ega-reference SOURCE.png OUT.png COLOURS fs|none
//                                                 the reference for EGA pictures:
//                                                 libimagequant chooses COLOURS
//                                                 freely (speed 1) but for black,
//                                                 which the maker keeps for the
//                                                 screen around a picture smaller
//                                                 than 640 x 480; each is snapped
//                                                 to the nearest of the EGA's 64,
//                                                 and the library remaps onto them
//                                                 with its own dithering (full, or
//                                                 none)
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

#include <libimagequant.h>
#include <png.h>

#include "bench/quality/test_photo.h"

namespace {

bool readRgb(const char* path, RgbImage& image) {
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

bool writeRgb(const char* path, const RgbImage& image) {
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

// Keeps the width x height part of `image` at (left, top).
bool cropTo(RgbImage& image, int left, int top, int width, int height) {
    if (left < 0 || top < 0 || left + width > image.width || top + height > image.height) return false;
    std::vector<uint8_t> part(size_t(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        memcpy(part.data() + size_t(y) * width * 3, image.rgb.data() + (size_t(top + y) * image.width + left) * 3,
               size_t(width) * 3);
    }
    image.rgb = std::move(part);
    image.width = width;
    image.height = height;
    return true;
}

// The DAC keeps the top 6 bits and shows level k as (k << 2) | (k >> 4).
int shownByDac(uint8_t value) { return (value & 0xFC) | (value >> 6); }

// The picture's components as the DAC shows them.
std::vector<double> shownValues(const RgbImage& image) {
    std::vector<double> values(image.rgb.size());
    for (size_t i = 0; i < values.size(); ++i) values[i] = shownByDac(image.rgb[i]);
    return values;
}

double psnrOf(const std::vector<double>& a, const std::vector<double>& b) {
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
    const double mse = sum / double(a.size());
    return mse == 0 ? 99.0 : 10 * log10(255.0 * 255.0 / mse);
}

double lightOf(double value) {
    const double u = value / 255;
    return u <= 0.04045 ? u / 12.92 : pow((u + 0.055) / 1.055, 2.4);
}

double valueOf(double light) {
    return 255 * (light <= 0.0031308 ? light * 12.92 : 1.055 * pow(light, 1 / 2.4) - 0.055);
}

// A Gaussian blur of sigma 1 pixel (radius 3), the edges repeated.
std::vector<double> blurred(const std::vector<double>& in, int width, int height) {
    const int radius = 3;
    double kernel[2 * radius + 1], total = 0;
    for (int i = -radius; i <= radius; ++i) total += kernel[i + radius] = exp(-i * i / 2.0);
    for (double& k : kernel) k /= total;
    std::vector<double> across(in.size()), out(in.size());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c) {
                double sum = 0;
                for (int i = -radius; i <= radius; ++i) {
                    sum += kernel[i + radius] * in[(size_t(y) * width + std::clamp(x + i, 0, width - 1)) * 3 + c];
                }
                across[(size_t(y) * width + x) * 3 + c] = sum;
            }
        }
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c) {
                double sum = 0;
                for (int i = -radius; i <= radius; ++i) {
                    sum += kernel[i + radius] * across[(size_t(std::clamp(y + i, 0, height - 1)) * width + x) * 3 + c];
                }
                out[(size_t(y) * width + x) * 3 + c] = sum;
            }
        }
    }
    return out;
}

// PSNR as shown, blurred, and blurred as light.
void printSeen(const RgbImage& source, const RgbImage& other) {
    const std::vector<double> a(source.rgb.begin(), source.rgb.end()), b = shownValues(other);
    std::vector<double> lightA(a.size()), lightB(b.size());
    for (size_t i = 0; i < a.size(); ++i) lightA[i] = lightOf(a[i]), lightB[i] = lightOf(b[i]);
    std::vector<double> seenA = blurred(lightA, source.width, source.height);
    std::vector<double> seenB = blurred(lightB, source.width, source.height);
    for (double& v : seenA) v = valueOf(v);
    for (double& v : seenB) v = valueOf(v);
    printf("%.2f %.2f %.2f\n", psnrOf(a, b), psnrOf(blurred(a, source.width, source.height), blurred(b, source.width, source.height)),
           psnrOf(seenA, seenB));
}

const uint8_t EGA_LEVELS[4] = {0x00, 0x55, 0xAA, 0xFF};

// See the usage above; false when the library fails.
bool egaReference(const RgbImage& source, int colours, bool dither, RgbImage& out) {
    const size_t pixels = size_t(source.width) * source.height;
    std::vector<uint8_t> rgba(pixels * 4);
    for (size_t i = 0; i < pixels; ++i) {
        for (int c = 0; c < 3; ++c) rgba[i * 4 + c] = source.rgb[i * 3 + c];
        rgba[i * 4 + 3] = 0xFF;
    }
    // The free choice.
    liq_attr* attr = liq_attr_create();
    liq_set_max_colors(attr, colours);
    liq_set_speed(attr, 1);
    liq_image* image = liq_image_create_rgba(attr, rgba.data(), source.width, source.height, 0);
    // Black is one of the colours, as the maker keeps it for the screen
    // around a picture smaller than the screen (these are 640 x 350).
    liq_image_add_fixed_color(image, liq_color{0, 0, 0, 255});
    liq_result* result = nullptr;
    if (liq_image_quantize(image, attr, &result) != LIQ_OK) return false;
    std::vector<liq_color> snapped;
    const liq_palette* palette = liq_get_palette(result);
    for (unsigned i = 0; i < palette->count; ++i) {
        const uint8_t* c = &palette->entries[i].r;
        liq_color ega = {EGA_LEVELS[(c[0] + 0x2A) / 0x55], EGA_LEVELS[(c[1] + 0x2A) / 0x55], EGA_LEVELS[(c[2] + 0x2A) / 0x55], 255};
        bool known = false;
        for (const liq_color& s : snapped) known = known || (s.r == ega.r && s.g == ega.g && s.b == ega.b);
        if (!known) snapped.push_back(ega);
    }
    liq_result_destroy(result);
    liq_image_destroy(image);
    liq_attr_destroy(attr);
    // The library's remapping onto the snapped colours, which it keeps as they are.
    attr = liq_attr_create();
    liq_set_max_colors(attr, std::max(int(snapped.size()), 2));
    image = liq_image_create_rgba(attr, rgba.data(), source.width, source.height, 0);
    for (const liq_color& colour : snapped) liq_image_add_fixed_color(image, colour);
    if (liq_image_quantize(image, attr, &result) != LIQ_OK) return false;
    liq_set_dithering_level(result, dither ? 1.0f : 0.0f);
    std::vector<uint8_t> indices(pixels);
    if (liq_write_remapped_image(result, image, indices.data(), pixels) != LIQ_OK) return false;
    palette = liq_get_palette(result);
    out.width = source.width;
    out.height = source.height;
    out.rgb.resize(pixels * 3);
    for (size_t i = 0; i < pixels; ++i) {
        const liq_color& c = palette->entries[indices[i]];
        out.rgb[i * 3] = c.r;
        out.rgb[i * 3 + 1] = c.g;
        out.rgb[i * 3 + 2] = c.b;
    }
    liq_result_destroy(result);
    liq_image_destroy(image);
    liq_attr_destroy(attr);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && strcmp(argv[1], "picture") == 0) {
        const int width = argc >= 5 ? atoi(argv[3]) : 640;
        const int height = argc >= 5 ? atoi(argv[4]) : 480;
        return writeRgb(argv[2], test_photo::makePicture(width, height)) ? 0 : 1;
    }
    if (argc == 4 && strcmp(argv[1], "psnr") == 0) {
        RgbImage a, b;
        if (!readRgb(argv[2], a) || !readRgb(argv[3], b)) return 1;
        if (a.width != b.width || a.height != b.height) {
            fprintf(stderr, "the pictures differ in size\n");
            return 1;
        }
        printf("%.2f\n", psnrOf(std::vector<double>(a.rgb.begin(), a.rgb.end()), shownValues(b)));
        return 0;
    }
    if ((argc == 4 || argc == 6) && strcmp(argv[1], "seen") == 0) {
        RgbImage a, b;
        if (!readRgb(argv[2], a) || !readRgb(argv[3], b)) return 1;
        if (argc == 6 && !cropTo(b, atoi(argv[4]), atoi(argv[5]), a.width, a.height)) {
            fprintf(stderr, "the part is outside the picture\n");
            return 1;
        }
        if (a.width != b.width || a.height != b.height) {
            fprintf(stderr, "the pictures differ in size\n");
            return 1;
        }
        printSeen(a, b);
        return 0;
    }
    if (argc == 6 && strcmp(argv[1], "ega-reference") == 0) {
        RgbImage source, out;
        if (!readRgb(argv[2], source)) return 1;
        if (!egaReference(source, atoi(argv[4]), strcmp(argv[5], "none") != 0, out)) {
            fprintf(stderr, "the quantiser failed\n");
            return 1;
        }
        return writeRgb(argv[3], out) ? 0 : 1;
    }
    fprintf(stderr, "usage: quality_tool picture OUT.png [W H] | psnr A.png B.png | seen A.png B.png [LEFT TOP] | "
                    "ega-reference SOURCE.png OUT.png COLOURS fs|none\n");
    return 2;
}
