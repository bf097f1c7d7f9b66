// The page's scaler: see page_scale.h.
#include "web/src/page_scale.h"

#include <math.h>

#include <algorithm>
#include <array>

namespace {

// What a shrink by whole blocks does with a last block that the size
// leaves short.
enum class PartBlock {
    dropped,     // the decoder's reduction on load: the size is rounded down
    edgeRepeated // the block average: the size is rounded up, the missing
                 // samples repeat the edge sample
};

// Averages blocks of `factor` rows into one, rounded to nearest.
RgbImage shrinkRows(const RgbImage& in, int factor, PartBlock part) {
    RgbImage out;
    out.width = in.width;
    out.height = std::max(1, part == PartBlock::dropped ? in.height / factor : (in.height + factor - 1) / factor);
    const size_t rowSamples = size_t(in.width) * 3;
    out.rgb.assign(rowSamples * size_t(out.height), 0);
    std::vector<uint32_t> sum(rowSamples);
    for (int oy = 0; oy < out.height; ++oy) {
        std::fill(sum.begin(), sum.end(), 0);
        for (int k = 0; k < factor; ++k) {
            const int y = std::min(in.height - 1, oy * factor + k);
            const uint8_t* row = in.rgb.data() + size_t(y) * rowSamples;
            for (size_t i = 0; i < rowSamples; ++i) sum[i] += row[i];
        }
        uint8_t* to = out.rgb.data() + size_t(oy) * rowSamples;
        for (size_t i = 0; i < rowSamples; ++i) to[i] = uint8_t((sum[i] + uint32_t(factor) / 2) / uint32_t(factor));
    }
    return out;
}

// Averages blocks of `factor` samples along each row, rounded to nearest.
RgbImage shrinkColumns(const RgbImage& in, int factor, PartBlock part) {
    RgbImage out;
    out.width = std::max(1, part == PartBlock::dropped ? in.width / factor : (in.width + factor - 1) / factor);
    out.height = in.height;
    out.rgb.assign(size_t(out.width) * size_t(out.height) * 3, 0);
    for (int y = 0; y < in.height; ++y) {
        const uint8_t* row = in.rgb.data() + size_t(y) * size_t(in.width) * 3;
        uint8_t* to = out.rgb.data() + size_t(y) * size_t(out.width) * 3;
        for (int ox = 0; ox < out.width; ++ox) {
            uint32_t sum[3] = {0, 0, 0};
            for (int k = 0; k < factor; ++k) {
                const int x = std::min(in.width - 1, ox * factor + k);
                for (int c = 0; c < 3; ++c) sum[c] += row[x * 3 + c];
            }
            for (int c = 0; c < 3; ++c) to[ox * 3 + c] = uint8_t((sum[c] + uint32_t(factor) / 2) / uint32_t(factor));
        }
    }
    return out;
}

// Down, then across; each direction is rounded on its own.
RgbImage shrinkBlocks(RgbImage image, int factorX, int factorY, PartBlock part) {
    if (factorY > 1) image = shrinkRows(image, factorY, part);
    if (factorX > 1) image = shrinkColumns(image, factorX, part);
    return image;
}

double lanczos3(double x) {
    if (x == 0) return 1;
    if (x <= -3 || x >= 3) return 0;
    const double px = M_PI * x;
    return 3 * sin(px) * sin(px / 3) / (px * px);
}

// Catmull-Rom: the cubic that passes through the samples, for enlarging.
double catmullRom(double x) {
    x = fabs(x);
    if (x < 1) return (1.5 * x - 2.5) * x * x + 1;
    if (x < 2) return ((-0.5 * x + 2.5) * x - 4) * x + 2;
    return 0;
}

// The taps of one output sample in fixed point: the first source sample
// and integer weights in units of 1 / (1 << shift).
struct Taps {
    int first = 0;
    std::vector<int> weights;
};

// Weights rounded to whole units of 1/`one` that still add up to `one`:
// the unit is found by bisection, and what rounding leaves over goes one
// unit at a time to the first taps.
std::vector<int> balancedWeights(const std::vector<double>& w, int one) {
    double total = 0;
    for (double v : w) total += v;
    const int target = int(rint(total * one));
    const int n = int(w.size());
    std::vector<int> out(w.size());
    double high = one + (n + 1) / 2, low = one - (n + 1) / 2;
    int sum = 0;
    do {
        const double guess = (high + low) / 2;
        sum = 0;
        for (int i = 0; i < n; ++i) sum += out[size_t(i)] = int(rint(w[size_t(i)] * guess));
        if (sum == target) break;
        (sum < target ? low : high) = guess;
    } while (high - low > 0.01);
    if (sum != target) {
        const int each = (target - sum) / n, rest = (target - sum) % n;
        for (int i = 0; i < n; ++i) out[size_t(i)] += each + (i < abs(rest) ? (rest > 0 ? 1 : -1) : 0);
    }
    return out;
}

// The positions of the sub-sample grid the kernels are laid on.
constexpr int GRID = 64;

// Shrinking by `shrink` (more than 1): a Lanczos (a = 3) kernel widened by
// the shrink, over an odd count of taps, twice three times the shrink
// (rounded) plus one. `extra` is how many samples the output covers beyond
// the source (less than none when it covers less); it is split between
// the two ends, so the output stays centred. Each output sample's position
// is rounded to 1/64 of a source sample, and the weights are fixed point,
// as the loader keeps them: down (`balanced`) in 1/64 units rounded so
// that they add up to one exactly, across in truncated 1/4096 units.
// Down, each position is worked out on its own; across, the loader steps
// from one position to the next by adding the shrink, and so does this:
// where a position falls on the edge of a 1/64 step, the sum's rounding
// decides which weights it takes.
std::vector<Taps> reduceTaps(int outCount, double shrink, double extra, bool balanced) {
    const int n = 2 * int(rint(3 * shrink)) + 1;
    const int before = int(ceil(n / 2.0)) - 1;  // taps before the one the position falls in
    const double offset = (1 + extra) / 2 - 1;
    std::vector<Taps> taps(static_cast<size_t>(outCount));
    double stepped = 0.5 * shrink - 0.5 - offset;
    for (int o = 0; o < outCount; ++o, stepped += shrink) {
        // In source samples, from the start of a row of `before` repeated
        // edge samples and the source.
        const double position = balanced ? (o + 0.5) * shrink - 0.5 - offset : stepped;
        const int whole = int(position);
        const int step = ((int(position * GRID * 2) & (GRID * 2 - 1)) + 1) >> 1;
        const double half = double(step) / GRID + n / 2.0 - 1;
        std::vector<double> w(size_t(n), 0.0);
        double total = 0;
        for (int i = 0; i < n; ++i) total += w[size_t(i)] = lanczos3((i - half) / shrink);
        for (double& v : w) v /= total;
        Taps& t = taps[size_t(o)];
        t.first = whole - before;
        if (balanced) {
            t.weights = balancedWeights(w, 1 << 6);
        } else {
            for (double v : w) t.weights.push_back(int(v * (1 << 12)));
        }
    }
    return taps;
}

// Enlarging: Catmull-Rom over four taps in each direction at once. Output
// sample o is the source at o / scale - 0.5, rounded to 1/64 of a sample;
// in a direction that is not enlarged (scale 1) that is half a sample
// back, so it is interpolated there too. Across, positions are stepped by
// adding 1 / scale, as the loader steps them (`stepped`); down, each is
// worked out on its own. The weights are fixed point in 1/4096 units,
// truncated, and each row of four is summed and rounded across before the
// four rows are summed and rounded down, as the loader does it for 8-bit
// pictures.
// Where each output sample is taken: the first of its four source taps,
// and how far past the second one, in 1/64 of a sample (0 to 64).
struct CubicPosition {
    int first;
    int mask;
};

std::vector<CubicPosition> cubicPositions(int outCount, double scale, bool stepped) {
    std::vector<CubicPosition> positions(static_cast<size_t>(outCount));
    const double step = 1 / scale;
    double next = -0.5;
    for (int o = 0; o < outCount; ++o, next += step) {
        const double position = stepped ? next : o / scale - 0.5;
        const int whole = int(floor(position));
        positions[size_t(o)] = {whole - 1, int(lround((position - whole) * GRID))};
    }
    return positions;
}

struct CubicTaps {
    int first = 0;
    int weights[4] = {0, 0, 0, 0};
};

std::vector<CubicTaps> cubicTaps(int outCount, double scale, bool stepped) {
    std::vector<CubicTaps> taps;
    taps.reserve(static_cast<size_t>(outCount));
    for (const CubicPosition& position : cubicPositions(outCount, scale, stepped)) {
        const double frac = double(position.mask) / GRID;
        CubicTaps& t = taps.emplace_back();
        t.first = position.first;
        for (int i = 0; i < 4; ++i) t.weights[i] = int(catmullRom(i - 1 - frac) * 4096);
    }
    return taps;
}

RgbImage enlarge(const RgbImage& in, int outWidth, int outHeight, double scaleX, double scaleY) {
    const std::vector<CubicTaps> across = cubicTaps(outWidth, scaleX, true), down = cubicTaps(outHeight, scaleY, false);
    RgbImage out{outWidth, outHeight, {}};
    out.rgb.resize(size_t(outWidth) * size_t(outHeight) * 3);
    for (int y = 0; y < outHeight; ++y) {
        const CubicTaps& ty = down[size_t(y)];
        uint8_t* to = out.rgb.data() + size_t(y) * size_t(outWidth) * 3;
        for (int x = 0; x < outWidth; ++x) {
            const CubicTaps& tx = across[size_t(x)];
            int sum[3] = {0, 0, 0};
            for (int j = 0; j < 4; ++j) {
                // Samples beyond the edges repeat the edge sample.
                const int sy = std::clamp(ty.first + j, 0, in.height - 1);
                const uint8_t* row = in.rgb.data() + size_t(sy) * size_t(in.width) * 3;
                int rowSum[3] = {0, 0, 0};
                for (int i = 0; i < 4; ++i) {
                    const int sx = std::clamp(tx.first + i, 0, in.width - 1);
                    for (int c = 0; c < 3; ++c) rowSum[c] += tx.weights[i] * row[sx * 3 + c];
                }
                for (int c = 0; c < 3; ++c) sum[c] += ty.weights[j] * ((rowSum[c] + 2048) >> 12);
            }
            for (int c = 0; c < 3; ++c) to[x * 3 + c] = uint8_t(std::clamp((sum[c] + 2048) >> 12, 0, 255));
        }
    }
    return out;
}

// A sum of weighted samples back to a sample: `shift` bits of fraction,
// rounded (the 1/64 sums start from half a unit and are cut).
inline uint8_t fromFixed(int sum, int shift) {
    return uint8_t(std::clamp((sum + (1 << (shift - 1))) >> shift, 0, 255));
}

RgbImage resampleRows(const RgbImage& in, int outWidth, const std::vector<Taps>& taps, int shift) {
    RgbImage out{outWidth, in.height, {}};
    out.rgb.resize(size_t(outWidth) * size_t(in.height) * 3);
    for (int y = 0; y < in.height; ++y) {
        const uint8_t* row = in.rgb.data() + size_t(y) * size_t(in.width) * 3;
        uint8_t* to = out.rgb.data() + size_t(y) * size_t(outWidth) * 3;
        for (int x = 0; x < outWidth; ++x) {
            const Taps& t = taps[size_t(x)];
            int sum[3] = {0, 0, 0};
            for (size_t k = 0; k < t.weights.size(); ++k) {
                // Samples beyond the edges repeat the edge sample.
                const int s = std::clamp(t.first + int(k), 0, in.width - 1);
                for (int c = 0; c < 3; ++c) sum[c] += t.weights[k] * row[s * 3 + c];
            }
            for (int c = 0; c < 3; ++c) to[x * 3 + c] = fromFixed(sum[c], shift);
        }
    }
    return out;
}

RgbImage resampleColumns(const RgbImage& in, int outHeight, const std::vector<Taps>& taps, int shift) {
    RgbImage out{in.width, outHeight, {}};
    out.rgb.resize(size_t(in.width) * size_t(outHeight) * 3);
    const size_t rowSamples = size_t(in.width) * 3;
    std::vector<int> sum(rowSamples);
    for (int y = 0; y < outHeight; ++y) {
        const Taps& t = taps[size_t(y)];
        std::fill(sum.begin(), sum.end(), 0);
        for (size_t k = 0; k < t.weights.size(); ++k) {
            const int s = std::clamp(t.first + int(k), 0, in.height - 1);
            const uint8_t* row = in.rgb.data() + size_t(s) * rowSamples;
            const int weight = t.weights[k];
            for (size_t i = 0; i < rowSamples; ++i) sum[i] += weight * row[i];
        }
        uint8_t* to = out.rgb.data() + size_t(y) * rowSamples;
        for (size_t i = 0; i < rowSamples; ++i) to[i] = fromFixed(sum[i], shift);
    }
    return out;
}

// Shrinking one direction from `in` to `out` samples: any whole factor of
// the shrink beyond two is a block average first, and the rest the
// resampling, still centred as the whole shrink would be.
int blockFactor(int in, int out) { return std::max(1, int(floor(double(in) / out / 2))); }

RgbImage shrinkDown(RgbImage image, int outHeight) {
    double shrink = double(image.height) / outHeight;
    double extra = outHeight * shrink - image.height;
    const int block = blockFactor(image.height, outHeight);
    if (block > 1) {
        image = shrinkRows(image, block, PartBlock::edgeRepeated);
        shrink /= block;
        extra /= block;
    }
    if (shrink == 1) return image;
    return resampleColumns(image, outHeight, reduceTaps(outHeight, shrink, extra, true), 6);
}

RgbImage shrinkAcross(RgbImage image, int outWidth) {
    double shrink = double(image.width) / outWidth;
    double extra = outWidth * shrink - image.width;
    const int block = blockFactor(image.width, outWidth);
    if (block > 1) {
        image = shrinkColumns(image, block, PartBlock::edgeRepeated);
        shrink /= block;
        extra /= block;
    }
    if (shrink == 1) return image;
    return resampleRows(image, outWidth, reduceTaps(outWidth, shrink, extra, false), 12);
}

// ---- Floating point ------------------------------------------------------

// The Lanczos (a = 3) weights of a shrink by `shrink` at `x` (0 to 1) past
// a sample, normalised, each computed as the loader computes it.
std::vector<double> lanczosMask(double shrink, double x) {
    const int n = 2 * int(rint(3 * shrink)) + 1;
    const double half = x + n / 2.0 - 1;
    std::vector<double> c(static_cast<size_t>(n));
    double sum = 0;
    for (int i = 0; i < n; ++i) {
        const double xp = (i - half) / shrink;
        double l;
        if (xp == 0.0) {
            l = 1.0;
        } else if (xp < -3 || xp > 3) {
            l = 0.0;
        } else {
            l = 3.0 * sin(M_PI * xp) * sin(M_PI * xp / 3.0) / (M_PI * M_PI * xp * xp);
        }
        c[size_t(i)] = l;
        sum += l;
    }
    for (double& v : c) v /= sum;
    return c;
}

// Averages `factor` samples `step` apart (rows or pixels) into one, in
// double precision; missing ones at the end repeat the last.
FloatImage shrinkFloatRows(const FloatImage& in, int factor) {
    FloatImage out{in.width, (in.height + factor - 1) / factor, in.bands, {}};
    const size_t rowSamples = size_t(in.width) * size_t(in.bands);
    out.samples.resize(rowSamples * size_t(out.height));
    std::vector<double> sum(rowSamples);
    for (int oy = 0; oy < out.height; ++oy) {
        std::fill(sum.begin(), sum.end(), 0.0);
        for (int k = 0; k < factor; ++k) {
            const float* row = in.samples.data() + size_t(std::min(in.height - 1, oy * factor + k)) * rowSamples;
            for (size_t i = 0; i < rowSamples; ++i) sum[i] += row[i];
        }
        float* to = out.samples.data() + size_t(oy) * rowSamples;
        for (size_t i = 0; i < rowSamples; ++i) to[i] = float(sum[i] / factor);
    }
    return out;
}

FloatImage shrinkFloatColumns(const FloatImage& in, int factor) {
    FloatImage out{(in.width + factor - 1) / factor, in.height, in.bands, {}};
    const size_t bands = size_t(in.bands);
    out.samples.resize(size_t(out.width) * size_t(out.height) * bands);
    for (int y = 0; y < in.height; ++y) {
        const float* row = in.samples.data() + size_t(y) * size_t(in.width) * bands;
        float* to = out.samples.data() + size_t(y) * size_t(out.width) * bands;
        for (int ox = 0; ox < out.width; ++ox) {
            for (size_t b = 0; b < bands; ++b) {
                double sum = 0.0;
                for (int k = 0; k < factor; ++k) sum += row[size_t(std::min(in.width - 1, ox * factor + k)) * bands + b];
                to[size_t(ox) * bands + b] = float(sum / factor);
            }
        }
    }
    return out;
}

// The position of each output sample's first tap and which of the 65
// masks it takes, stepping from one output sample to the next by adding
// the shrink, as the loader steps.
struct FloatTap {
    int first;
    int mask;
};

std::vector<FloatTap> floatTaps(int outCount, double shrink, double offset, int before) {
    std::vector<FloatTap> taps(static_cast<size_t>(outCount));
    double position = 0.5 * shrink - 0.5 - offset;
    for (int o = 0; o < outCount; ++o, position += shrink) {
        const int whole = int(position);
        const int sub = int(position * GRID * 2);
        taps[size_t(o)] = {whole - before, ((sub & (GRID * 2 - 1)) + 1) >> 1};
    }
    return taps;
}

std::vector<std::vector<double>> floatMasks(double shrink) {
    std::vector<std::vector<double>> masks;
    for (int y = 0; y <= GRID; ++y) masks.push_back(lanczosMask(shrink, double(float(y) / GRID)));
    return masks;
}

// One direction from `in` to `out` samples: the block factor first, then
// the kernel, centred as the loader centres it.
struct FloatPlan {
    int block = 1;
    double shrink = 1;
    double offset = 0;
};

FloatPlan floatPlan(int in, double shrink) {
    FloatPlan plan;
    const int out = int(in / shrink + 0.5);
    double extra = out * shrink - in;
    plan.block = blockFactor(in, out);
    plan.shrink = shrink / plan.block;
    extra /= plan.block;
    plan.offset = (1 + extra) / 2.0 - 1;
    return plan;
}

// `sourceHeight`: the height before any block shrink; `blockDone`: the
// rows are averaged by whole blocks already.
FloatImage reduceFloatDown(FloatImage image, double shrink, int sourceHeight, bool blockDone) {
    const int outHeight = int(sourceHeight / shrink + 0.5);
    const FloatPlan plan = floatPlan(sourceHeight, shrink);
    if (plan.block > 1 && !blockDone) image = shrinkFloatRows(image, plan.block);
    if (plan.shrink == 1.0) return image;
    const auto masks = floatMasks(plan.shrink);
    const int n = int(masks[0].size());
    const std::vector<FloatTap> taps = floatTaps(outHeight, plan.shrink, plan.offset, int(ceil(n / 2.0)) - 1);
    const size_t rowSamples = size_t(image.width) * size_t(image.bands);
    FloatImage out{image.width, outHeight, image.bands, {}};
    out.samples.resize(rowSamples * size_t(outHeight));
    std::vector<const float*> rows(static_cast<size_t>(n));
    for (int y = 0; y < outHeight; ++y) {
        const FloatTap& t = taps[size_t(y)];
        const std::vector<double>& c = masks[size_t(t.mask)];
        for (int i = 0; i < n; ++i) {
            rows[size_t(i)] = image.samples.data() + size_t(std::clamp(t.first + i, 0, image.height - 1)) * rowSamples;
        }
        float* to = out.samples.data() + size_t(y) * rowSamples;
        for (size_t z = 0; z < rowSamples; ++z) {
            double sum = 0;
            for (int i = 0; i < n; ++i) sum += c[size_t(i)] * rows[size_t(i)][z];
            to[z] = float(sum);
        }
    }
    return out;
}

FloatImage reduceFloatAcross(FloatImage image, double shrink) {
    const int outWidth = int(image.width / shrink + 0.5);
    const FloatPlan plan = floatPlan(image.width, shrink);
    if (plan.block > 1) image = shrinkFloatColumns(image, plan.block);
    if (plan.shrink == 1.0) return image;
    const auto masks = floatMasks(plan.shrink);
    const int n = int(masks[0].size());
    const std::vector<FloatTap> taps = floatTaps(outWidth, plan.shrink, plan.offset, int(ceil(n / 2.0)) - 1);
    const size_t bands = size_t(image.bands);
    FloatImage out{outWidth, image.height, image.bands, {}};
    out.samples.resize(size_t(outWidth) * size_t(image.height) * bands);
    for (int y = 0; y < image.height; ++y) {
        const float* row = image.samples.data() + size_t(y) * size_t(image.width) * bands;
        float* to = out.samples.data() + size_t(y) * size_t(outWidth) * bands;
        for (int x = 0; x < outWidth; ++x) {
            const FloatTap& t = taps[size_t(x)];
            const std::vector<double>& c = masks[size_t(t.mask)];
            for (size_t b = 0; b < bands; ++b) {
                double sum = 0;
                for (int i = 0; i < n; ++i) sum += c[size_t(i)] * row[size_t(std::clamp(t.first + i, 0, image.width - 1)) * bands + b];
                to[size_t(x) * bands + b] = float(sum);
            }
        }
    }
    return out;
}

// Catmull-Rom weights at `x` (0 to 1) past a sample, as the loader
// computes its table of them.
std::array<double, 4> catmullWeights(double x) {
    const double cr1 = 1. - x;
    const double cr2 = -.5 * x;
    const double cr3 = cr1 * cr2;
    const double cone = cr1 * cr3;
    const double cfou = x * cr3;
    const double cr4 = cfou - cone;
    const double ctwo = cr1 - cone + cr4;
    const double cthr = x - cfou - cr4;
    return {cone, ctwo, cthr, cfou};
}

// Enlarging in floating point: the taps and positions of the 8-bit
// enlarging (cubicPositions), the weights in double precision from the 1/64
// table; each row of four is summed and kept as a float before the four
// rows are summed.
FloatImage enlargeFloat(const FloatImage& in, int outWidth, int outHeight, double scaleX, double scaleY) {
    const auto across = cubicPositions(outWidth, scaleX, true), down = cubicPositions(outHeight, scaleY, false);
    std::vector<std::array<double, 4>> table;
    for (int t = 0; t <= GRID; ++t) table.push_back(catmullWeights(double(float(t) / GRID)));
    const size_t bands = size_t(in.bands);
    FloatImage out{outWidth, outHeight, in.bands, {}};
    out.samples.resize(size_t(outWidth) * size_t(outHeight) * bands);
    for (int y = 0; y < outHeight; ++y) {
        const CubicPosition& ty = down[size_t(y)];
        const std::array<double, 4>& cy = table[size_t(ty.mask)];
        const float* rows[4];
        for (int j = 0; j < 4; ++j) {
            rows[j] = in.samples.data() + size_t(std::clamp(ty.first + j, 0, in.height - 1)) * size_t(in.width) * bands;
        }
        float* to = out.samples.data() + size_t(y) * size_t(outWidth) * bands;
        for (int x = 0; x < outWidth; ++x) {
            const CubicPosition& tx = across[size_t(x)];
            const std::array<double, 4>& cx = table[size_t(tx.mask)];
            size_t at[4];
            for (int i = 0; i < 4; ++i) at[i] = size_t(std::clamp(tx.first + i, 0, in.width - 1)) * bands;
            for (size_t b = 0; b < bands; ++b) {
                float r[4];
                for (int j = 0; j < 4; ++j) {
                    r[j] = float(cx[0] * rows[j][at[0] + b] + cx[1] * rows[j][at[1] + b] + cx[2] * rows[j][at[2] + b] +
                                 cx[3] * rows[j][at[3] + b]);
                }
                to[size_t(x) * bands + b] = float(cy[0] * r[0] + cy[1] * r[1] + cy[2] * r[2] + cy[3] * r[3]);
            }
        }
    }
    return out;
}

}  // namespace

int floatRowBlock(int inHeight, int outHeight) {
    return outHeight < inHeight ? floatPlan(inHeight, double(inHeight) / outHeight).block : 1;
}

FloatImage scaleFloatLikeLoader(FloatImage image, int outWidth, int outHeight, int sourceHeight) {
    const bool blockDone = sourceHeight != 0;
    if (!blockDone) sourceHeight = image.height;
    // The loader is given scales, the inverse of the shrinks, and takes
    // their inverse again.
    double hscale = 1.0 / (double(image.width) / outWidth), vscale = 1.0 / (double(sourceHeight) / outHeight);
    hscale = std::max(hscale, 1.0 / image.width);
    vscale = std::max(vscale, 1.0 / sourceHeight);
    if (vscale < 1.0) image = reduceFloatDown(std::move(image), 1.0 / vscale, sourceHeight, blockDone);
    if (hscale < 1.0) image = reduceFloatAcross(std::move(image), 1.0 / hscale);
    if (image.width != outWidth || image.height != outHeight) {
        image = enlargeFloat(image, outWidth, outHeight, double(outWidth) / image.width, double(outHeight) / image.height);
    }
    return image;
}

int jpegReductionOnLoad(int inWidth, int inHeight, int outWidth, int outHeight) {
    const double shrink = std::min(double(inWidth) / outWidth, double(inHeight) / outHeight);
    return shrink >= 16 ? 8 : shrink >= 8 ? 4 : shrink >= 4 ? 2 : 1;
}

RgbImage scaleLikeLoader(RgbImage image, int outWidth, int outHeight, SourceKind kind) {
    if (image.width == outWidth && image.height == outHeight) return image;
    if (kind == SourceKind::jpeg) {
        // The decoder's own reduction: by 8, 4 or 2, leaving at least a
        // factor of two for what follows. It computes block averages of
        // what the full decoding gives before rounding; its size is
        // rounded down.
        const int onLoad = jpegReductionOnLoad(image.width, image.height, outWidth, outHeight);
        if (onLoad > 1) image = shrinkBlocks(std::move(image), onLoad, onLoad, PartBlock::dropped);
    }
    // Shrinking first, down then across; then enlarging.
    const int inWidth = image.width, inHeight = image.height;
    if (outHeight < inHeight) image = shrinkDown(std::move(image), outHeight);
    if (outWidth < inWidth) image = shrinkAcross(std::move(image), outWidth);
    if (image.width != outWidth || image.height != outHeight) {
        image = enlarge(image, outWidth, outHeight, double(outWidth) / image.width, double(outHeight) / image.height);
    }
    return image;
}
