// The photograph-like test picture of the maker's benchmarks, made from a
// fixed seed so that every run measures the same one. It has what makes
// palettes hard: a wide smooth sky gradient, shaded spheres of several
// hues, fine texture noise, hard edges and thin lines.
#pragma once

#include <math.h>
#include <stdint.h>

#include <algorithm>
#include <vector>

#include "tools/lib/rgb_image.h"

namespace test_photo {

inline uint32_t nextRandom(uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

inline RgbImage makePicture(int width, int height) {
    RgbImage image;
    image.width = width;
    image.height = height;
    std::vector<uint8_t>& rgb = image.rgb;
    rgb.resize(size_t(width) * height * 3);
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
            uint8_t* out = rgb.data() + (size_t(y) * width + x) * 3;
            out[0] = uint8_t(std::clamp(r, 0.0f, 1.0f) * 255 + 0.5f);
            out[1] = uint8_t(std::clamp(g, 0.0f, 1.0f) * 255 + 0.5f);
            out[2] = uint8_t(std::clamp(b, 0.0f, 1.0f) * 255 + 0.5f);
        }
    }
    return image;
}

}  // namespace test_photo
