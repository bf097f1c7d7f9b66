// Helper of run_quality.sh: makes the test picture and measures PSNR.
//
//   quality_tool picture OUT.png [WIDTH HEIGHT]   a photograph-like test picture
//   quality_tool psnr SOURCE.png OTHER.png        PSNR in dB over R, G and B
//
// The picture has what makes palettes hard: a wide smooth sky gradient,
// shaded spheres of several hues, fine texture noise, hard edges and thin
// lines. It is made from a fixed seed, so every run measures the same one.
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include <png.h>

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

uint32_t nextRandom(uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

Image makePicture(int width, int height) {
    Image image;
    image.width = width;
    image.height = height;
    image.rgb.resize(size_t(width) * height * 3);
    uint32_t seed = 0x2545F491;
    struct Sphere {
        float x, y, r, red, green, blue;
    } spheres[] = {
        {0.25f, 0.55f, 0.18f, 0.9f, 0.25f, 0.2f}, {0.62f, 0.45f, 0.22f, 0.2f, 0.6f, 0.25f},
        {0.82f, 0.75f, 0.12f, 0.95f, 0.8f, 0.2f}, {0.45f, 0.82f, 0.10f, 0.3f, 0.35f, 0.9f},
    };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const float u = float(x) / width, v = float(y) / height;
            // Sky above a horizon, ground below it with texture.
            float r, g, b;
            if (v < 0.6f) {
                r = 0.35f + 0.5f * v, g = 0.55f + 0.35f * v, b = 0.95f - 0.2f * v + 0.05f * u;
            } else {
                const float grain = float(nextRandom(seed) % 1000) / 1000.0f - 0.5f;
                r = 0.45f + 0.15f * sinf(u * 40) + 0.12f * grain;
                g = 0.35f + 0.1f * sinf(v * 70) + 0.12f * grain;
                b = 0.2f + 0.1f * grain;
            }
            for (const Sphere& s : spheres) {
                const float dx = (u - s.x) * width / height, dy = v - s.y;
                const float d2 = (dx * dx + dy * dy) / (s.r * s.r);
                if (d2 < 1) {
                    const float light = 0.25f + 0.75f * sqrtf(1 - d2) * (1 - 0.6f * (dx + dy) / s.r);
                    r = s.red * light, g = s.green * light, b = s.blue * light;
                }
            }
            // Thin dark lines and a sharp white bar.
            if ((x % 97) == 3 && v > 0.6f) r *= 0.3f, g *= 0.3f, b *= 0.3f;
            if (y > height * 0.05f && y < height * 0.08f && u > 0.1f && u < 0.9f) r = g = b = 0.97f;
            uint8_t* out = image.rgb.data() + (size_t(y) * width + x) * 3;
            out[0] = uint8_t(std::clamp(r, 0.0f, 1.0f) * 255 + 0.5f);
            out[1] = uint8_t(std::clamp(g, 0.0f, 1.0f) * 255 + 0.5f);
            out[2] = uint8_t(std::clamp(b, 0.0f, 1.0f) * 255 + 0.5f);
        }
    }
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
            const double d = double(a.rgb[i]) - b.rgb[i];
            sum += d * d;
        }
        const double mse = sum / double(a.rgb.size());
        printf("%.2f\n", mse == 0 ? 99.0 : 10 * log10(255.0 * 255.0 / mse));
        return 0;
    }
    fprintf(stderr, "usage: quality_tool picture OUT.png [W H] | psnr A.png B.png\n");
    return 2;
}
