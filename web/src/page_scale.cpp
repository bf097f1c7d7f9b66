// The page's scaler: see page_scale.h.
#include "web/src/page_scale.h"

#include <math.h>

#include <algorithm>

namespace {

// Averages blocks of `factor` samples along one direction; a last, partial
// block averages what it has.
RgbImage shrinkBlocks(const RgbImage& in, int factorX, int factorY) {
    RgbImage out;
    out.width = (in.width + factorX - 1) / factorX;
    out.height = (in.height + factorY - 1) / factorY;
    out.rgb.assign(size_t(out.width) * size_t(out.height) * 3, 0);
    std::vector<uint32_t> sum(size_t(out.width) * 3);
    for (int oy = 0; oy < out.height; ++oy) {
        std::fill(sum.begin(), sum.end(), 0);
        const int y0 = oy * factorY, y1 = std::min(in.height, y0 + factorY);
        for (int y = y0; y < y1; ++y) {
            const uint8_t* row = in.rgb.data() + size_t(y) * size_t(in.width) * 3;
            for (int x = 0; x < in.width; ++x) {
                uint32_t* s = sum.data() + size_t(x / factorX) * 3;
                s[0] += row[x * 3];
                s[1] += row[x * 3 + 1];
                s[2] += row[x * 3 + 2];
            }
        }
        uint8_t* row = out.rgb.data() + size_t(oy) * size_t(out.width) * 3;
        for (int ox = 0; ox < out.width; ++ox) {
            const uint32_t count = uint32_t((y1 - y0) * (std::min(in.width, (ox + 1) * factorX) - ox * factorX));
            for (int c = 0; c < 3; ++c) row[ox * 3 + c] = uint8_t((sum[size_t(ox) * 3 + size_t(c)] + count / 2) / count);
        }
    }
    return out;
}

// Averages each output pixel over the source area it covers, fractions of
// pixels at the edges weighed by how much of them it covers: how a WebP
// decoder scales a picture it is asked to decode smaller.
RgbImage averageAreas(const RgbImage& in, int outWidth, int outHeight) {
    auto spans = [](int inCount, int outCount) {
        std::vector<std::vector<std::pair<int, float>>> spans(static_cast<size_t>(outCount));
        const double step = double(inCount) / outCount;
        for (int o = 0; o < outCount; ++o) {
            const double from = o * step, to = (o + 1) * step;
            for (int s = int(floor(from)); s < std::min(inCount, int(ceil(to))); ++s) {
                const double cover = std::min(to, s + 1.0) - std::max(from, double(s));
                if (cover > 0) spans[size_t(o)].push_back({s, float(cover / step)});
            }
        }
        return spans;
    };
    const auto across = spans(in.width, outWidth), down = spans(in.height, outHeight);
    RgbImage out{outWidth, outHeight, {}};
    out.rgb.resize(size_t(outWidth) * size_t(outHeight) * 3);
    std::vector<float> row(size_t(in.width) * 3);
    for (int y = 0; y < outHeight; ++y) {
        std::fill(row.begin(), row.end(), 0.0f);
        for (const auto& [s, weight] : down[size_t(y)]) {
            const uint8_t* from = in.rgb.data() + size_t(s) * size_t(in.width) * 3;
            for (size_t i = 0; i < row.size(); ++i) row[i] += weight * from[i];
        }
        uint8_t* to = out.rgb.data() + size_t(y) * size_t(outWidth) * 3;
        for (int x = 0; x < outWidth; ++x) {
            float sum[3] = {0, 0, 0};
            for (const auto& [s, weight] : across[size_t(x)]) {
                for (int c = 0; c < 3; ++c) sum[c] += weight * row[size_t(s) * 3 + size_t(c)];
            }
            for (int c = 0; c < 3; ++c) to[x * 3 + c] = uint8_t(std::clamp(lroundf(sum[c]), 0L, 255L));
        }
    }
    return out;
}

double lanczos3(double x) {
    if (x == 0) return 1;
    if (x <= -3 || x >= 3) return 0;
    const double px = M_PI * x;
    return 3 * sin(px) * sin(px / 3) / (px * px);
}

// The taps of one output sample: the first source sample and the weights.
struct Taps {
    int first = 0;
    std::vector<float> weights;
};

// Output sample o covers the source around (o + 0.5) * shrink - 0.5; the
// kernel is widened by the shrink when shrinking.
std::vector<Taps> lanczosTaps(int inCount, int outCount) {
    const double shrink = double(inCount) / outCount;
    const double scale = std::max(1.0, shrink);
    const int reach = int(ceil(3 * scale));
    std::vector<Taps> taps(static_cast<size_t>(outCount));
    for (int o = 0; o < outCount; ++o) {
        const double centre = (o + 0.5) * shrink - 0.5;
        const int first = int(floor(centre)) - reach + 1, last = int(floor(centre)) + reach;
        Taps& t = taps[size_t(o)];
        double total = 0;
        std::vector<double> w;
        for (int s = first; s <= last; ++s) {
            const double weight = lanczos3((s - centre) / scale);
            w.push_back(weight);
            total += weight;
        }
        // Samples beyond the edges repeat the edge sample.
        t.first = first;
        for (double weight : w) t.weights.push_back(float(weight / total));
    }
    return taps;
}

RgbImage resampleRows(const RgbImage& in, int outWidth) {
    RgbImage out{outWidth, in.height, {}};
    out.rgb.resize(size_t(outWidth) * size_t(in.height) * 3);
    const std::vector<Taps> taps = lanczosTaps(in.width, outWidth);
    for (int y = 0; y < in.height; ++y) {
        const uint8_t* row = in.rgb.data() + size_t(y) * size_t(in.width) * 3;
        uint8_t* to = out.rgb.data() + size_t(y) * size_t(outWidth) * 3;
        for (int x = 0; x < outWidth; ++x) {
            const Taps& t = taps[size_t(x)];
            float sum[3] = {0, 0, 0};
            for (size_t k = 0; k < t.weights.size(); ++k) {
                const int s = std::clamp(t.first + int(k), 0, in.width - 1);
                for (int c = 0; c < 3; ++c) sum[c] += t.weights[k] * row[s * 3 + c];
            }
            for (int c = 0; c < 3; ++c) to[x * 3 + c] = uint8_t(std::clamp(lroundf(sum[c]), 0L, 255L));
        }
    }
    return out;
}

RgbImage resampleColumns(const RgbImage& in, int outHeight) {
    RgbImage out{in.width, outHeight, {}};
    out.rgb.resize(size_t(in.width) * size_t(outHeight) * 3);
    const std::vector<Taps> taps = lanczosTaps(in.height, outHeight);
    const size_t rowSamples = size_t(in.width) * 3;
    std::vector<float> sum(rowSamples);
    for (int y = 0; y < outHeight; ++y) {
        const Taps& t = taps[size_t(y)];
        std::fill(sum.begin(), sum.end(), 0.0f);
        for (size_t k = 0; k < t.weights.size(); ++k) {
            const int s = std::clamp(t.first + int(k), 0, in.height - 1);
            const uint8_t* row = in.rgb.data() + size_t(s) * rowSamples;
            const float weight = t.weights[k];
            for (size_t i = 0; i < rowSamples; ++i) sum[i] += weight * row[i];
        }
        uint8_t* to = out.rgb.data() + size_t(y) * rowSamples;
        for (size_t i = 0; i < rowSamples; ++i) to[i] = uint8_t(std::clamp(lroundf(sum[i]), 0L, 255L));
    }
    return out;
}

// The whole part of a shrink that is done by averaging blocks: all of it
// beyond a factor of two, which the resampling keeps for itself.
int blockFactor(double shrink) { return shrink > 2 ? int(floor(shrink / 2)) : 1; }

}  // namespace

RgbImage scaleLikeLoader(RgbImage image, int outWidth, int outHeight, SourceKind kind) {
    if (image.width == outWidth && image.height == outHeight) return image;
    if (kind == SourceKind::webp) {
        // The decoder scales by the smaller of the two shrinks, to the
        // nearest whole size.
        const double shrink = std::min(double(image.width) / outWidth, double(image.height) / outHeight);
        if (shrink > 1) {
            image = averageAreas(image, std::max(1, int(lround(image.width / shrink))),
                                 std::max(1, int(lround(image.height / shrink))));
        }
    }
    if (kind == SourceKind::jpeg) {
        // The decoder's own reduction: by 8, 4 or 2, leaving at least a
        // factor of two for what follows.
        const double shrink = std::min(double(image.width) / outWidth, double(image.height) / outHeight);
        const int onLoad = shrink >= 16 ? 8 : shrink >= 8 ? 4 : shrink >= 4 ? 2 : 1;
        if (onLoad > 1) image = shrinkBlocks(image, onLoad, onLoad);
    }
    const int blockX = blockFactor(double(image.width) / outWidth);
    const int blockY = blockFactor(double(image.height) / outHeight);
    if (blockX > 1 || blockY > 1) image = shrinkBlocks(image, blockX, blockY);
    if (image.height != outHeight) image = resampleColumns(image, outHeight);
    if (image.width != outWidth) image = resampleRows(image, outWidth);
    return image;
}
