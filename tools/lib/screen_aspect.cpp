// Resampling a screen to its 4:3 shape with a box filter.
#include "tools/lib/screen_aspect.h"

#include <algorithm>
#include <vector>

namespace {

// For each output position, the source positions it covers and their weights
// (the covered length of each), so that every output pixel averages exactly
// its share of the source.
struct Span {
    int first = 0;
    std::vector<double> weights;
};

std::vector<Span> spans(int source, int target) {
    std::vector<Span> result(static_cast<size_t>(target));
    const double scale = double(source) / target;
    for (int i = 0; i < target; ++i) {
        const double begin = i * scale, end = (i + 1) * scale;
        Span& span = result[size_t(i)];
        span.first = int(begin);
        for (int s = span.first; s < source && s < end; ++s) {
            span.weights.push_back(std::min<double>(end, s + 1) - std::max<double>(begin, s));
        }
    }
    return result;
}

}  // namespace

void fourByThreeSize(int width, int height, int& outWidth, int& outHeight) {
    outWidth = std::max({width, 640, (height * 4 + 2) / 3});
    outWidth += outWidth % 4 ? 4 - outWidth % 4 : 0;  // a whole 4:3
    outHeight = outWidth / 4 * 3;
}

ScreenImage fourByThreeScreen(const ScreenImage& screen) {
    ScreenImage out;
    out.graphics = screen.graphics;
    out.mode = screen.mode;
    if (screen.width <= 0 || screen.height <= 0) return out;
    fourByThreeSize(screen.width, screen.height, out.width, out.height);
    const std::vector<Span> across = spans(screen.width, out.width);
    const std::vector<Span> down = spans(screen.height, out.height);
    out.pixels.resize(size_t(out.width) * out.height);
    for (int y = 0; y < out.height; ++y) {
        const Span& rows = down[size_t(y)];
        for (int x = 0; x < out.width; ++x) {
            const Span& columns = across[size_t(x)];
            double sum[3] = {0, 0, 0}, total = 0;
            for (size_t r = 0; r < rows.weights.size(); ++r) {
                const uint32_t* line = &screen.pixels[size_t(rows.first + int(r)) * screen.width];
                for (size_t c = 0; c < columns.weights.size(); ++c) {
                    const double weight = rows.weights[r] * columns.weights[c];
                    const uint32_t pixel = line[columns.first + int(c)];
                    sum[0] += weight * double(pixel >> 16 & 0xFF);
                    sum[1] += weight * double(pixel >> 8 & 0xFF);
                    sum[2] += weight * double(pixel & 0xFF);
                    total += weight;
                }
            }
            uint32_t value = 0;
            for (double component : sum) value = value << 8 | uint32_t(component / total + 0.5);
            out.pixels[size_t(y) * out.width + x] = value;
        }
    }
    return out;
}
