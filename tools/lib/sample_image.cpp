// The built-in landscape: a sky from deep blue to a warm horizon, a sun,
// three ranges of hills with shaded slopes, and a lake that mirrors them.
// Smooth gradients and hard edges both, so that quantising, dithering and
// run-length coding all have something to do.
#include "tools/lib/sample_image.h"

#include <algorithm>
#include <cmath>

namespace {

struct Rgb {
    double r, g, b;
};

Rgb mix(Rgb a, Rgb b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

uint32_t pack(Rgb c) {
    auto channel = [](double v) { return uint32_t(std::clamp(v, 0.0, 255.0) + 0.5); };
    return (channel(c.r) << 16) | (channel(c.g) << 8) | channel(c.b);
}

// Height of a ridge at x (0..1), as a fraction of the picture's height.
double ridge(double x, double base, double amplitude, double seed) {
    return base - amplitude * (0.55 * std::sin(x * 7.0 + seed) + 0.3 * std::sin(x * 17.0 + seed * 2.3) +
                               0.15 * std::sin(x * 41.0 + seed * 4.1));
}

Rgb landscape(double x, double y) {
    const double horizon = 0.62;
    Rgb sky = mix(Rgb{18, 32, 96}, Rgb{250, 170, 90}, std::pow(y / horizon, 1.6));
    double sunDistance = std::hypot(x - 0.7, (y - 0.42) * 0.75);
    if (sunDistance < 0.06) sky = mix(Rgb{255, 250, 210}, Rgb{255, 210, 120}, sunDistance / 0.06);
    else sky = mix(sky, Rgb{255, 220, 150}, 0.35 * std::exp(-sunDistance * 9));

    const Rgb hills[3] = {{70, 80, 120}, {50, 95, 70}, {30, 70, 40}};
    const double bases[3] = {0.50, 0.56, 0.61};
    Rgb colour = sky;
    for (int i = 0; i < 3; ++i) {
        double top = ridge(x, bases[i], 0.05 + 0.02 * i, 1.7 * i + 0.4);
        if (y >= top && y < horizon) {
            double slope = ridge(x + 0.002, bases[i], 0.05 + 0.02 * i, 1.7 * i + 0.4) - top;
            double light = std::clamp(0.8 + slope * 120.0, 0.45, 1.25);
            colour = Rgb{hills[i].r * light, hills[i].g * light, hills[i].b * light};
        }
    }
    return colour;
}

}  // namespace

ScreenImage sampleImage(int width, int height) {
    ScreenImage image;
    image.width = width;
    image.height = height;
    image.graphics = true;
    image.pixels.resize(size_t(width) * height);
    const double horizon = 0.62;
    for (int py = 0; py < height; ++py) {
        for (int px = 0; px < width; ++px) {
            double x = (px + 0.5) / width;
            double y = (py + 0.5) / height;
            Rgb colour;
            if (y < horizon) {
                colour = landscape(x, y);
            } else {
                // The lake: the land above mirrored, darker and rippled.
                double depth = (y - horizon) / (1.0 - horizon);
                double mirrored = horizon - (y - horizon) * 1.1;
                double ripple = 0.004 * std::sin(py * 0.9) * (1.0 + depth * 3);
                colour = mix(landscape(x + ripple, std::max(mirrored, 0.0)), Rgb{10, 30, 60}, 0.35 + 0.5 * depth);
            }
            image.pixels[size_t(py) * width + px] = pack(colour);
        }
    }
    return image;
}
