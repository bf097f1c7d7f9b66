// Scaling a screen to its 4:3 shape, each pixel into whole pixels.
#include "tools/lib/screen_aspect.h"

#include <stdint.h>

#include <algorithm>
#include <vector>

namespace {

// For each of `target` output positions, the source position it shows:
// every source position gets a run of whole output positions (a 200-line
// screen's lines 2 or 3 rows each), so that no two source pixels are ever
// blended and an ordered dither keeps its pattern.
std::vector<int> nearest(int source, int target) {
    std::vector<int> result(static_cast<size_t>(target));
    for (int i = 0; i < target; ++i) result[size_t(i)] = int((int64_t(i) * source + source / 2) / target);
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
    const std::vector<int> across = nearest(screen.width, out.width);
    const std::vector<int> down = nearest(screen.height, out.height);
    out.pixels.resize(size_t(out.width) * out.height);
    for (int y = 0; y < out.height; ++y) {
        const uint32_t* line = &screen.pixels[size_t(down[size_t(y)]) * screen.width];
        uint32_t* row = &out.pixels[size_t(y) * out.width];
        for (int x = 0; x < out.width; ++x) row[x] = line[across[size_t(x)]];
    }
    return out;
}
