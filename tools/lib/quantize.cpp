// Palette choice and remapping for the viewer's pictures.
//
// 2 to 8 bits: libimagequant chooses a first palette among the colours the
// VGA DAC shows; Lloyd iterations on the picture's colours, ending on those
// values, improve it in the plain RGB distance the picture is judged by.
// The pixels are mapped to it here (Floyd-Steinberg that hands on less of
// the error where the picture is busy, ordered or none), or by the
// library's own error diffusion when the tuning asks for it
// (QuantizeTuning). The EGA colour choice and the 1-bit
// pictures are done here too.
#include "tools/lib/quantize.h"

#include <dlfcn.h>
#include <limits.h>
#include <math.h>

#include <algorithm>
#include <memory>
#include <numeric>

#include <libimagequant.h>

namespace {

const uint8_t EGA_LEVELS[4] = {0x00, 0x55, 0xAA, 0xFF};

// 8 x 8 ordered-dither thresholds, 0 to 63.
const uint8_t BAYER_8[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21},
};

float bayerOffset(int x, int y) { return (BAYER_8[y & 7][x & 7] + 0.5f) / 64.0f - 0.5f; }

int clampComponent(float value) { return std::clamp(int(lroundf(value)), 0, 255); }

// Nearest palette entry by squared RGB distance, the lowest index among
// equals. The entries are kept in order of the sum of their components, and
// the search walks outward from the query's sum until the difference of the
// sums alone rules out the rest: the squared distance is at least a third
// of its square. Photographs spread their colours along that sum (light to
// dark) more than along any one component.
class NearestColour {
public:
    NearestColour(const uint8_t* palette, int count) {
        for (int i = 0; i < count; ++i) {
            const int red = palette[3 * i], green = palette[3 * i + 1], blue = palette[3 * i + 2];
            entries_.push_back({red + green + blue, red, green, blue, i});
        }
        std::stable_sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) { return a.sum < b.sum; });
        positionOf_.resize(entries_.size());
        for (size_t i = 0; i < entries_.size(); ++i) positionOf_[size_t(entries_[i].index)] = int(i);
        size_t at = 0;
        for (int sum = 0; sum < int(firstAtOrAbove_.size()); ++sum) {
            while (at < entries_.size() && entries_[at].sum < sum) ++at;
            firstAtOrAbove_[size_t(sum)] = int(at);
        }
    }

    // `guess`, an entry likely to be near (or -1), only bounds the search
    // from the start: the answer is the same with any guess.
    int find(int red, int green, int blue, int guess = -1) const {
        const int count = int(entries_.size());
        const int sum = red + green + blue;
        int best = INT_MAX;
        int bestIndex = 0;
        auto distance = [&](const Entry& e) {
            return (e.red - red) * (e.red - red) + (e.green - green) * (e.green - green) + (e.blue - blue) * (e.blue - blue);
        };
        if (guess >= 0 && guess < count) {
            best = distance(entries_[size_t(positionOf_[size_t(guess)])]);
            bestIndex = guess;
        }
        // Past this difference of sums, no entry is as near as the best.
        auto ruledOut = [&](const Entry& e) { return best != INT_MAX && (e.sum - sum) * (e.sum - sum) > 3 * best; };
        int up = firstAtOrAbove_[size_t(sum)];
        int down = up - 1;
        while (up < count || down >= 0) {
            if (up < count) {
                const Entry& e = entries_[size_t(up)];
                if (ruledOut(e)) {
                    up = count;
                } else {
                    const int d = distance(e);
                    if (d < best || (d == best && e.index < bestIndex)) best = d, bestIndex = e.index;
                    ++up;
                }
            }
            if (down >= 0) {
                const Entry& e = entries_[size_t(down)];
                if (ruledOut(e)) {
                    down = -1;
                } else {
                    const int d = distance(e);
                    if (d < best || (d == best && e.index < bestIndex)) best = d, bestIndex = e.index;
                    --down;
                }
            }
        }
        return bestIndex;
    }

private:
    struct Entry {
        int sum, red, green, blue, index;
    };
    std::vector<Entry> entries_;
    std::vector<int> positionOf_;  // of each entry in entries_
    std::array<int, 3 * 255 + 1> firstAtOrAbove_{};
};

// NearestColour with the answers for the colours met so far remembered, in
// a table indexed by a hash of the colour: photographs repeat colours
// enough (smooth parts, flat ones) to spare most of the searches.
class RememberedNearest {
public:
    explicit RememberedNearest(const NearestColour& nearest) : nearest_(nearest), keys_(SLOTS, EMPTY), values_(SLOTS) {}

    int find(int red, int green, int blue) {
        const uint32_t key = uint32_t(red) << 16 | uint32_t(green) << 8 | uint32_t(blue);
        const size_t slot = size_t((key * 2654435761u) >> (32 - SLOT_BITS));
        if (keys_[slot] != key) {
            keys_[slot] = key;
            values_[slot] = uint8_t(nearest_.find(red, green, blue));
        }
        return values_[slot];
    }

private:
    enum : uint32_t { SLOT_BITS = 16, SLOTS = 1u << SLOT_BITS, EMPTY = 0xFFFFFFFFu };
    const NearestColour& nearest_;
    std::vector<uint32_t> keys_;
    std::vector<uint8_t> values_;
};

// Mean distance from each entry to its nearest neighbour: the step between
// colours that ordered dithering has to bridge.
float paletteSpacing(const uint8_t* palette, int count) {
    if (count < 2) return 0;
    double total = 0;
    for (int i = 0; i < count; ++i) {
        int best = INT_MAX;
        for (int j = 0; j < count; ++j) {
            if (j == i) continue;
            int d = 0;
            for (int c = 0; c < 3; ++c) {
                int diff = palette[3 * i + c] - palette[3 * j + c];
                d += diff * diff;
            }
            best = std::min(best, d);
        }
        total += sqrt(double(best));
    }
    return float(total / count);
}

// The light a component value gives on the screen, in the same 0 to 255
// scale (the sRGB curve, which stands for the monitor's), and back. Neighbouring
// pixels seen from a distance mix their light, not their values: two pixels
// of 0x00 and 0xFF look like 0xBC, not 0x80.
struct LightTables {
    static constexpr int STEPS_A_UNIT = 4;
    float ofCode[256];
    uint8_t codeOf[255 * STEPS_A_UNIT + 1];
};

const LightTables& lightTables() {
    static const LightTables tables = [] {
        LightTables t{};
        // Rounded (light to 1/1024, values to whole ones) so that every
        // build's pow gives the same tables.
        for (int v = 0; v < 256; ++v) {
            const double u = v / 255.0;
            const double light = u <= 0.04045 ? u / 12.92 : pow((u + 0.055) / 1.055, 2.4);
            t.ofCode[v] = float(lround(light * 255 * 1024) / 1024.0);
        }
        for (int i = 0; i <= 255 * LightTables::STEPS_A_UNIT; ++i) {
            const double u = double(i) / (255 * LightTables::STEPS_A_UNIT);
            const double code = u <= 0.0031308 ? u * 12.92 : 1.055 * pow(u, 1 / 2.4) - 0.055;
            t.codeOf[i] = uint8_t(lround(code * 255));
        }
        return t;
    }();
    return tables;
}

// Ordered dithering that keeps each colour's light: every colour of the
// picture is shown by the pair of entries, and the share of each, whose
// mixture of light comes nearest to it, counting `noise` times the
// spread of the pair's pixels as in mixtureError; the threshold of each
// pixel's place picks one of the two. Colours that the DAC shows alike
// share their pair, worked out once.
void remapOrderedInLight(const RgbImage& image, const uint8_t* palette, int count, float noise,
                         std::vector<uint8_t>& indices) {
    const LightTables& light = lightTables();
    struct Pair {
        uint8_t first, second;
        float firstLight[3], step[3];  // the light of `first`, and of `second` less it
        float along, spread;           // |step|^2, and the squared distance in values
    };
    std::vector<Pair> pairs;
    for (int a = 0; a < count; ++a) {
        for (int b = a; b < count; ++b) {
            Pair pair{uint8_t(a), uint8_t(b), {}, {}, 0, 0};
            for (int c = 0; c < 3; ++c) {
                pair.firstLight[c] = light.ofCode[palette[3 * a + c]];
                pair.step[c] = light.ofCode[palette[3 * b + c]] - pair.firstLight[c];
                pair.along += pair.step[c] * pair.step[c];
                const float d = float(palette[3 * a + c] - palette[3 * b + c]);
                pair.spread += d * d;
            }
            pairs.push_back(pair);
        }
    }
    // plans[colour's 6-bit components]: first, second, the share of the
    // second in 64ths, and 1 once worked out.
    std::vector<std::array<uint8_t, 4>> plans(size_t(1) << 18, std::array<uint8_t, 4>{0, 0, 0, 0});
    auto planOf = [&](const uint8_t* want) {
        std::array<uint8_t, 4> plan{0, 0, 0, 1};
        float best = INFINITY;
        float wantLight[3];
        for (int c = 0; c < 3; ++c) wantLight[c] = light.ofCode[want[c]];
        for (const Pair& pair : pairs) {
            float along = 0;
            for (int c = 0; c < 3; ++c) along += (wantLight[c] - pair.firstLight[c]) * pair.step[c];
            const int share = pair.along > 0 ? std::clamp(int(lroundf(along / pair.along * 64)), 0, 64) : 0;
            float error = noise * float(share * (64 - share)) / 4096 * pair.spread;
            for (int c = 0; c < 3; ++c) {
                const float mixed = pair.firstLight[c] + pair.step[c] * float(share) / 64;
                const float e = float(want[c]) - light.codeOf[size_t(lroundf(mixed * float(LightTables::STEPS_A_UNIT)))];
                error += e * e;
            }
            if (error < best) {
                best = error;
                plan = {pair.first, pair.second, uint8_t(share), 1};
            }
        }
        return plan;
    };
    indices.assign(size_t(image.width) * image.height, 0);
    const uint8_t* pixel = image.rgb.data();
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x, pixel += 3) {
            const uint8_t shown[3] = {dacComponent(pixel[0]), dacComponent(pixel[1]), dacComponent(pixel[2])};
            std::array<uint8_t, 4>& plan = plans[size_t(shown[0] >> 2) << 12 | size_t(shown[1] >> 2) << 6 | size_t(shown[2] >> 2)];
            if (!plan[3]) plan = planOf(shown);
            indices[size_t(y) * image.width + x] = BAYER_8[y & 7][x & 7] < plan[2] ? plan[1] : plan[0];
        }
    }
}

// The squared distance from each entry to its nearest other one (INT_MAX
// for a lone entry).
std::vector<int> neighbourGaps(const uint8_t* palette, int count) {
    std::vector<int> gaps(size_t(count), INT_MAX);
    for (int i = 0; i < count; ++i) {
        for (int j = 0; j < count; ++j) {
            if (j == i) continue;
            int d = 0;
            for (int c = 0; c < 3; ++c) {
                const int diff = palette[3 * i + c] - palette[3 * j + c];
                d += diff * diff;
            }
            gaps[size_t(i)] = std::min(gaps[size_t(i)], d);
        }
    }
    return gaps;
}

// How busy the picture is about each pixel: the largest, over the pixel and
// its eight neighbours, of the differences (all three components) to the
// pixel on the right and the one below.
std::vector<uint16_t> busyness(const RgbImage& image) {
    const int width = image.width, height = image.height;
    const size_t stride = size_t(width) * 3;
    std::vector<uint16_t> own(size_t(width) * height), across(own.size()), out(own.size());
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = image.rgb.data() + size_t(y) * stride;
        const uint8_t* below = y + 1 < height ? row + stride : row;
        uint16_t* to = own.data() + size_t(y) * width;
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = row + size_t(x) * 3;
            const uint8_t* right = x + 1 < width ? p + 3 : p;
            const uint8_t* under = below + size_t(x) * 3;
            int d = 0;
            for (int c = 0; c < 3; ++c) d += abs(p[c] - right[c]) + abs(p[c] - under[c]);
            to[x] = uint16_t(d);
        }
    }
    for (int y = 0; y < height; ++y) {
        const uint16_t* row = own.data() + size_t(y) * width;
        uint16_t* to = across.data() + size_t(y) * width;
        for (int x = 0; x < width; ++x) {
            to[x] = std::max(row[x], std::max(row[x > 0 ? x - 1 : x], row[x + 1 < width ? x + 1 : x]));
        }
    }
    for (int y = 0; y < height; ++y) {
        const uint16_t* above = across.data() + size_t(y > 0 ? y - 1 : y) * width;
        const uint16_t* row = across.data() + size_t(y) * width;
        const uint16_t* below = across.data() + size_t(y + 1 < height ? y + 1 : y) * width;
        uint16_t* to = out.data() + size_t(y) * width;
        for (int x = 0; x < width; ++x) to[x] = std::max(row[x], std::max(above[x], below[x]));
    }
    return out;
}

// Error diffusion that hands on less of the error where the picture is busy
// (busyness) in steps of the palette about the entry chosen:
// the share falls from the smooth parts' one at `from` steps to `strength`
// at `to` steps. A palette step counts as at least LEAST_STEP, so that a
// palette of close colours (a picture of few hues) does not make every
// gentle texture busy.
struct BusyDither {
    float strength, from, to;
    static constexpr float LEAST_STEP = 12;
};

// `strength` scales the error that Floyd-Steinberg hands on: below 1 it
// dithers less, which leaves less noise in smooth parts; `busyDither`, when
// given, hands on less where the picture is busy. With `inLight` the
// error is carried as light (lightTables), so that what the pixels mix to
// from a distance is the picture's own light; each pixel still takes the
// entry nearest in values to what it should show.
void remapToPalette(const RgbImage& image, const uint8_t* palette, int count, Dither dither,
                    std::vector<uint8_t>& indices, float strength = 1.0f, bool inLight = false,
                    const BusyDither* busyDither = nullptr) {
    const int width = image.width;
    const NearestColour search(palette, count);
    RememberedNearest nearest(search);
    indices.assign(size_t(width) * image.height, 0);
    const uint8_t* pixel = image.rgb.data();
    if (dither == Dither::none) {
        for (size_t i = 0; i < indices.size(); ++i, pixel += 3) {
            indices[i] = uint8_t(nearest.find(pixel[0], pixel[1], pixel[2]));
        }
        return;
    }
    if (dither == Dither::ordered) {
        const float spread = paletteSpacing(palette, count);
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < width; ++x, pixel += 3) {
                float offset = bayerOffset(x, y) * spread;
                indices[size_t(y) * width + x] =
                    uint8_t(nearest.find(clampComponent(pixel[0] + offset), clampComponent(pixel[1] + offset),
                                         clampComponent(pixel[2] + offset)));
            }
        }
        return;
    }
    // Floyd-Steinberg, serpentine: each row is walked the other way round
    // from the one before, so the error does not drift to one side.
    const LightTables& light = lightTables();
    const bool byBusyness = busyDither && busyDither->strength != strength;
    const std::vector<uint16_t> busy = byBusyness ? busyness(image) : std::vector<uint16_t>();
    // One palette step about each entry: the distance to its nearest neighbour.
    std::vector<float> steps;
    if (byBusyness) {
        for (int gap : neighbourGaps(palette, count)) steps.push_back(sqrtf(float(gap)));
    }
    std::vector<float> current(size_t(width + 2) * 3, 0.0f);
    std::vector<float> next(size_t(width + 2) * 3, 0.0f);
    for (int y = 0; y < image.height; ++y) {
        const bool rightward = (y & 1) == 0;
        const int step = rightward ? 1 : -1;
        std::fill(next.begin(), next.end(), 0.0f);
        for (int i = 0; i < width; ++i) {
            const int x = rightward ? i : width - 1 - i;
            const uint8_t* in = image.rgb.data() + (size_t(y) * width + x) * 3;
            int wanted[3];
            float wantedLight[3];
            for (int c = 0; c < 3; ++c) {
                if (inLight) {
                    wantedLight[c] = std::clamp(light.ofCode[in[c]] + current[size_t(x + 1) * 3 + c], 0.0f, 255.0f);
                    wanted[c] = light.codeOf[size_t(lroundf(wantedLight[c] * float(LightTables::STEPS_A_UNIT)))];
                } else {
                    wanted[c] = clampComponent(in[c] + current[size_t(x + 1) * 3 + c]);
                }
            }
            const int chosen = nearest.find(wanted[0], wanted[1], wanted[2]);
            indices[size_t(y) * width + x] = uint8_t(chosen);
            float share = strength;
            if (byBusyness) {
                const float inSteps =
                    float(busy[size_t(y) * width + x]) / std::max(BusyDither::LEAST_STEP, steps[size_t(chosen)]);
                share += (busyDither->strength - strength) *
                         std::clamp((inSteps - busyDither->from) / (busyDither->to - busyDither->from), 0.0f, 1.0f);
            }
            for (int c = 0; c < 3; ++c) {
                const float error = (inLight ? wantedLight[c] - light.ofCode[palette[3 * chosen + c]] : float(wanted[c] - palette[3 * chosen + c])) * share;
                current[size_t(x + 1 + step) * 3 + c] += error * (7.0f / 16);
                next[size_t(x + 1 - step) * 3 + c] += error * (3.0f / 16);
                next[size_t(x + 1) * 3 + c] += error * (5.0f / 16);
                next[size_t(x + 1 + step) * 3 + c] += error * (1.0f / 16);
            }
        }
        std::swap(current, next);
    }
}

float brightnessOf(int red, int green, int blue) { return (77 * red + 150 * green + 29 * blue) / 256.0f; }

// 1 bit: black or white by brightness.
void quantizeOneBit(const RgbImage& image, Dither dither, IndexedImage& result) {
    const int width = image.width;
    result.colours = 2;
    result.palette.fill(0);
    result.palette[3] = result.palette[4] = result.palette[5] = 0xFF;
    result.indices.assign(size_t(width) * image.height, 0);
    auto brightness = [&](int x, int y) {
        const uint8_t* p = image.rgb.data() + (size_t(y) * width + x) * 3;
        return brightnessOf(p[0], p[1], p[2]);
    };
    std::vector<float> current(size_t(width) + 2, 0.0f);
    std::vector<float> next(size_t(width) + 2, 0.0f);
    for (int y = 0; y < image.height; ++y) {
        const bool rightward = (y & 1) == 0;
        const int step = rightward ? 1 : -1;
        std::fill(next.begin(), next.end(), 0.0f);
        for (int i = 0; i < width; ++i) {
            const int x = rightward ? i : width - 1 - i;
            float value = brightness(x, y);
            if (dither == Dither::ordered) value += bayerOffset(x, y) * 255.0f;
            if (dither == Dither::floydSteinberg) value = std::clamp(value + current[size_t(x) + 1], 0.0f, 255.0f);
            const bool lit = value >= 127.5f;
            result.indices[size_t(y) * width + x] = lit ? 1 : 0;
            if (dither == Dither::floydSteinberg) {
                const float error = value - (lit ? 255.0f : 0.0f);
                current[size_t(x + 1 + step)] += error * (7.0f / 16);
                next[size_t(x + 1 - step)] += error * (3.0f / 16);
                next[size_t(x + 1)] += error * (5.0f / 16);
                next[size_t(x + 1 + step)] += error * (1.0f / 16);
            }
        }
        std::swap(current, next);
    }
}

// The picture's colours in bins of 4 bits a component: for each bin in use,
// its pixels and their mean colour.
struct ColourBins {
    std::vector<float> mean;   // red, green, blue of each bin
    std::vector<float> count;  // pixels of each bin
};

ColourBins binColours(const RgbImage& image) {
    std::vector<uint32_t> count(4096, 0);
    std::vector<uint64_t> sum(4096 * 3, 0);
    const uint8_t* pixel = image.rgb.data();
    for (size_t i = 0; i < size_t(image.width) * image.height; ++i, pixel += 3) {
        const size_t bin = size_t(pixel[0] >> 4) << 8 | size_t(pixel[1] >> 4) << 4 | size_t(pixel[2] >> 4);
        ++count[bin];
        for (int c = 0; c < 3; ++c) sum[bin * 3 + size_t(c)] += pixel[c];
    }
    ColourBins bins;
    for (size_t bin = 0; bin < count.size(); ++bin) {
        if (!count[bin]) continue;
        for (int c = 0; c < 3; ++c) bins.mean.push_back(float(double(sum[bin * 3 + size_t(c)]) / count[bin]));
        bins.count.push_back(float(count[bin]));
    }
    return bins;
}

// The expected squared error of showing colour `want` by a mixture of the
// colours `a` and `b` in the share that suits it best, as a dither mixes
// them: the error of the mixture's mean, plus `noise` times the spread of
// the pixels about that mean. With `noise` 1 this is the error of the
// pixels themselves, which no mixture makes smaller than the nearer colour
// alone; below 1 it stands for a picture seen from a distance, where the
// eye averages neighbouring pixels and a mixture of two colours can show
// a colour between them.
float mixtureError(const float* want, const float* a, const float* b, float noise) {
    float d[3], w[3], dd = 0, along = 0;
    for (int c = 0; c < 3; ++c) {
        d[c] = a[c] - b[c];
        w[c] = want[c] - b[c];
        dd += d[c] * d[c];
        along += w[c] * d[c];
    }
    float share = 0;  // of a
    if (dd > 0) share = std::clamp((along / dd - noise / 2) / (1 - noise), 0.0f, 1.0f);
    float error = 0;
    for (int c = 0; c < 3; ++c) {
        const float e = w[c] - share * d[c];
        error += e * e;
    }
    return error + noise * share * (1 - share) * dd;
}

// Chooses `wanted` of the 64 EGA colours for the picture: greedily, the one
// that lowers the picture's error most, then swaps of one chosen colour for
// another as long as a swap helps. Each colour of the picture counts with
// the best single colour or, when `noise` is below 1, the best mixture of
// two chosen colours (mixtureError): a dithered picture then gets colours
// that span its own, so that the dither can mix what lies between them.
// `forced`, when not -1, is chosen first and never swapped out.
std::vector<int> chooseEgaColours(const RgbImage& image, int wanted, int forced, float noise) {
    const ColourBins bins = binColours(image);
    const size_t count = bins.count.size();
    float ega[64][3];
    for (int k = 0; k < 64; ++k) {
        for (int c = 0; c < 3; ++c) ega[k][c] = EGA_LEVELS[(k >> (4 - 2 * c)) & 3];
    }
    // cost[pair(a, b) * count + bin]: the pixels' error by colours a and b.
    const bool mixtures = noise < 1;
    std::array<std::array<uint16_t, 64>, 64> pair{};
    int pairs = 0;
    for (int a = 0; a < 64; ++a) {
        for (int b = a; b < 64; ++b) {
            if (a == b || mixtures) pair[size_t(a)][size_t(b)] = pair[size_t(b)][size_t(a)] = uint16_t(pairs++);
        }
    }
    std::vector<float> cost(size_t(pairs) * count);
    for (int a = 0; a < 64; ++a) {
        for (int b = a; b < 64; ++b) {
            if (a != b && !mixtures) continue;
            float* row = cost.data() + size_t(pair[size_t(a)][size_t(b)]) * count;
            for (size_t bin = 0; bin < count; ++bin) {
                row[bin] = bins.count[bin] * mixtureError(&bins.mean[bin * 3], ega[a], ega[b], mixtures ? noise : 1);
            }
        }
    }
    auto row = [&](int a, int b) { return cost.data() + size_t(pair[size_t(a)][size_t(b)]) * count; };
    // with[bin]: the error of each bin by `candidate` together with `others`.
    std::vector<float> with(count);
    auto errorWith = [&](int candidate, const std::vector<int>& others, const std::vector<float>& base) {
        const float* own = row(candidate, candidate);
        for (size_t bin = 0; bin < count; ++bin) with[bin] = std::min(base[bin], own[bin]);
        if (mixtures) {
            for (int other : others) {
                const float* mixed = row(candidate, other);
                for (size_t bin = 0; bin < count; ++bin) with[bin] = std::min(with[bin], mixed[bin]);
            }
        }
        double total = 0;
        for (size_t bin = 0; bin < count; ++bin) total += with[bin];
        return total;
    };
    // best[bin] is the error of each bin with the colours chosen so far.
    std::vector<float> best(count, INFINITY);
    std::vector<int> chosen;
    std::vector<bool> taken(64, false);
    auto take = [&](int candidate) {
        errorWith(candidate, chosen, best);
        best = with;
        chosen.push_back(candidate);
        taken[size_t(candidate)] = true;
    };
    if (forced >= 0) take(forced);
    while (int(chosen.size()) < wanted) {
        int bestCandidate = -1;
        double bestTotal = INFINITY;
        for (int candidate = 0; candidate < 64; ++candidate) {
            if (taken[size_t(candidate)]) continue;
            const double total = errorWith(candidate, chosen, best);
            if (total < bestTotal) {
                bestTotal = total;
                bestCandidate = candidate;
            }
        }
        take(bestCandidate);
    }
    // Swaps: for each chosen colour, the error of every bin without it,
    // then the best replacement among the colours not chosen.
    std::vector<float> without(count);
    std::vector<int> others;
    for (int pass = 0; pass < 32; ++pass) {
        double current = 0;
        for (float error : best) current += error;
        int bestSlot = -1, bestCandidate = -1;
        double bestTotal = current * (1 - 1e-6);
        for (size_t slot = forced >= 0 ? 1 : 0; slot < chosen.size(); ++slot) {
            others.clear();
            std::fill(without.begin(), without.end(), INFINITY);
            for (size_t i = 0; i < chosen.size(); ++i) {
                if (i == slot) continue;
                others.push_back(chosen[i]);
                errorWith(chosen[i], others, without);
                without = with;
            }
            for (int candidate = 0; candidate < 64; ++candidate) {
                if (taken[size_t(candidate)]) continue;
                const double total = errorWith(candidate, others, without);
                if (total < bestTotal) {
                    bestTotal = total;
                    bestSlot = int(slot);
                    bestCandidate = candidate;
                }
            }
        }
        if (bestSlot < 0) break;
        taken[size_t(chosen[size_t(bestSlot)])] = false;
        taken[size_t(bestCandidate)] = true;
        chosen[size_t(bestSlot)] = bestCandidate;
        std::fill(best.begin(), best.end(), INFINITY);
        for (size_t i = 0; i < chosen.size(); ++i) {
            others.assign(chosen.begin(), chosen.begin() + ptrdiff_t(i));
            errorWith(chosen[i], others, best);
            best = with;
        }
    }
    return chosen;
}

void quantizeEga(const RgbImage& image, const QuantizeOptions& options, IndexedImage& result) {
    int forced = -1;
    if (options.backgroundFirst) {
        const uint32_t shown = shownColour(options.background, options.bitsPerPixel, true);
        forced = int(((shown >> 16) & 0xFF) / 0x55 << 4 | ((shown >> 8) & 0xFF) / 0x55 << 2 | (shown & 0xFF) / 0x55);
    }
    // Measured on photographs (bench/quality/run_quality.sh): without a
    // dither the colours nearest the picture's own are the best; a dither
    // gets colours that span them. Floyd-Steinberg then hands on 90% of each
    // error, carried as light, which keeps the mean light of every part with
    // less noise than the whole error; the ordered dither mixes pairs of
    // entries in light.
    const float noise = options.dither == Dither::none ? 1.0f : 0.3f;
    const std::vector<int> chosen = chooseEgaColours(image, 1 << options.bitsPerPixel, forced, noise);
    result.palette.fill(0);
    result.colours = int(chosen.size());
    for (size_t i = 0; i < chosen.size(); ++i) {
        for (int c = 0; c < 3; ++c) result.palette[i * 3 + size_t(c)] = EGA_LEVELS[(chosen[i] >> (4 - 2 * c)) & 3];
    }
    if (options.dither == Dither::ordered) {
        remapOrderedInLight(image, result.palette.data(), result.colours, 0.1f, result.indices);
    } else {
        remapToPalette(image, result.palette.data(), result.colours, options.dither, result.indices, 0.9f, true);
    }
}

// The picture's colours, each once, with how many pixels have it.
struct ColourCounts {
    std::vector<uint32_t> colour;  // 0xRRGGBB
    std::vector<uint32_t> count;
};

// Colours that the DAC shows alike (the same top 6 bits of each component)
// are counted as one, their mean standing for them: far fewer colours to
// walk, with no sort, and the same choices where the DAC is concerned.
ColourCounts countColours(const RgbImage& image) {
    const size_t pixels = size_t(image.width) * image.height;
    struct Bin {
        uint32_t count, red, green, blue;
    };
    std::vector<Bin> bins(size_t(1) << 18);
    for (size_t i = 0; i < pixels; ++i) {
        const uint8_t* p = image.rgb.data() + i * 3;
        Bin& bin = bins[size_t(p[0] >> 2) << 12 | size_t(p[1] >> 2) << 6 | size_t(p[2] >> 2)];
        ++bin.count;
        bin.red += p[0];
        bin.green += p[1];
        bin.blue += p[2];
    }
    ColourCounts counts;
    for (const Bin& bin : bins) {
        if (!bin.count) continue;
        const uint32_t half = bin.count / 2;
        counts.colour.push_back((bin.red + half) / bin.count << 16 | (bin.green + half) / bin.count << 8 |
                                (bin.blue + half) / bin.count);
        counts.count.push_back(bin.count);
    }
    return counts;
}

// Up to `rounds` Lloyd iterations on the picture's own colours, in the plain
// RGB distance the picture is judged by, each centre on whole values or,
// `onDac`, on a colour the DAC shows. The best palette seen is kept, and
// its error returned. `fixedEntry`, when not -1, keeps its colour.
double lloydIterations(const ColourCounts& counts, uint8_t* palette, int entries, int fixedEntry, bool onDac,
                       int rounds) {
    auto level = [onDac](uint8_t value) { return onDac ? dacComponent(value) : value; };
    // The error of a palette, each colour's nearest entry kept in nearestOf.
    // A colour nearer to the entry it had than half the distance from that
    // entry to any other keeps it without a search: no other can be as near.
    auto sumOfErrors = [&](const uint8_t* candidate, std::vector<int>& nearestOf) {
        const NearestColour nearest(candidate, entries);
        const std::vector<int> gaps = neighbourGaps(candidate, entries);
        double total = 0;
        for (size_t i = 0; i < counts.colour.size(); ++i) {
            const int r = counts.colour[i] >> 16, g = (counts.colour[i] >> 8) & 0xFF, b = counts.colour[i] & 0xFF;
            int chosen = nearestOf[i];
            int dr = r - candidate[3 * chosen], dg = g - candidate[3 * chosen + 1], db = b - candidate[3 * chosen + 2];
            if (4 * (dr * dr + dg * dg + db * db) >= gaps[size_t(chosen)]) {
                chosen = nearest.find(r, g, b, chosen);
                nearestOf[i] = chosen;
                dr = r - candidate[3 * chosen], dg = g - candidate[3 * chosen + 1], db = b - candidate[3 * chosen + 2];
            }
            total += double(dr * dr + dg * dg + db * db) * counts.count[i];
        }
        return total;
    };
    std::vector<int> nearestOf(counts.colour.size());
    std::vector<uint8_t> candidate(palette, palette + 3 * entries);
    double best = sumOfErrors(palette, nearestOf);
    for (int round = 0; round < rounds; ++round) {
        std::vector<double> sum(size_t(entries) * 3, 0.0);
        std::vector<double> weight(size_t(entries), 0.0);
        for (size_t i = 0; i < counts.colour.size(); ++i) {
            const size_t k = size_t(nearestOf[i]);
            weight[k] += counts.count[i];
            sum[k * 3] += double(counts.colour[i] >> 16) * counts.count[i];
            sum[k * 3 + 1] += double((counts.colour[i] >> 8) & 0xFF) * counts.count[i];
            sum[k * 3 + 2] += double(counts.colour[i] & 0xFF) * counts.count[i];
        }
        // An entry that no colour chose moves to the colours served worst,
        // the worst first; only as many of them as there are such entries
        // are put in order.
        size_t unused = 0;
        for (size_t k = 0; k < size_t(entries); ++k) unused += weight[k] == 0 && int(k) != fixedEntry;
        std::vector<std::pair<double, size_t>> worst;
        size_t next = 0;
        for (size_t k = 0; k < size_t(entries); ++k) {
            if (weight[k] != 0 || int(k) == fixedEntry) continue;
            if (next == worst.size()) {
                worst.clear();
                next = 0;
                for (size_t i = 0; i < counts.colour.size(); ++i) {
                    const uint8_t* p = candidate.data() + size_t(nearestOf[i]) * 3;
                    const int dr = int(counts.colour[i] >> 16) - p[0], dg = int((counts.colour[i] >> 8) & 0xFF) - p[1],
                              db = int(counts.colour[i] & 0xFF) - p[2];
                    worst.push_back({double(dr * dr + dg * dg + db * db) * counts.count[i], i});
                }
                const size_t wanted = std::min(unused, worst.size());
                std::partial_sort(worst.begin(), worst.begin() + ptrdiff_t(wanted), worst.end(), std::greater<>());
                worst.resize(wanted);
            }
            if (worst.empty() || worst[next].first <= 0) continue;
            const uint32_t colour = counts.colour[worst[next++].second];
            candidate[k * 3] = level(uint8_t(colour >> 16));
            candidate[k * 3 + 1] = level(uint8_t(colour >> 8));
            candidate[k * 3 + 2] = level(uint8_t(colour));
        }
        for (size_t k = 0; k < size_t(entries); ++k) {
            if (weight[k] == 0 || int(k) == fixedEntry) continue;
            for (int c = 0; c < 3; ++c) {
                candidate[k * 3 + size_t(c)] = level(uint8_t(std::clamp(lround(sum[k * 3 + size_t(c)] / weight[k]), 0L, 255L)));
            }
        }
        const double error = sumOfErrors(candidate.data(), nearestOf);
        if (error >= best * (1 - 1e-4)) {
            if (error < best) std::copy(candidate.begin(), candidate.end(), palette), best = error;
            break;
        }
        std::copy(candidate.begin(), candidate.end(), palette);
        best = error;
    }
    return best;
}

// libimagequant's palette refined: first with centres on whole values,
// where they can move by less than one of the DAC's steps at a time and so
// find their way out of a poor start (the DAC's steps of 4 stop a centre
// that would move by 1 or 2, most of all in dark pictures and in 256-colour
// palettes of close colours), then put on the DAC's levels and refined
// there.
void refinePalette(const ColourCounts& counts, uint8_t* palette, int entries, int fixedEntry) {
    lloydIterations(counts, palette, entries, fixedEntry, false, 16);
    for (int i = 0; i < 3 * entries; ++i) palette[i] = dacComponent(palette[i]);
    lloydIterations(counts, palette, entries, fixedEntry, true, 48);
}

// The first entry of exactly that colour, or -1.
int paletteEntryOf(const IndexedImage& result, uint32_t colour) {
    for (int i = 0; i < result.colours; ++i) {
        const uint8_t* p = result.palette.data() + 3 * i;
        if ((uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]) == colour) return i;
    }
    return -1;
}

// Makes the entry of `colour` entry 0, adding it when no entry has it and
// there is room, or giving it the place of the entry nearest to it.
void moveColourFirst(IndexedImage& result, uint32_t colour, int maxColours) {
    int at = paletteEntryOf(result, colour);
    if (at < 0) {
        if (result.colours < maxColours) {
            at = result.colours++;
        } else {
            at = NearestColour(result.palette.data(), result.colours)
                     .find(int(colour >> 16), int((colour >> 8) & 0xFF), int(colour & 0xFF));
        }
        result.palette[size_t(at) * 3] = uint8_t(colour >> 16);
        result.palette[size_t(at) * 3 + 1] = uint8_t(colour >> 8);
        result.palette[size_t(at) * 3 + 2] = uint8_t(colour);
    }
    if (at == 0) return;
    for (int c = 0; c < 3; ++c) std::swap(result.palette[size_t(c)], result.palette[size_t(at) * 3 + size_t(c)]);
    for (uint8_t& index : result.indices) {
        if (index == 0) {
            index = uint8_t(at);
        } else if (index == at) {
            index = 0;
        }
    }
}

// The RGBA picture at half its size each way, each pixel the rounded mean
// of a 2 x 2 block (an odd last column or row left out).
std::vector<uint8_t> halfSize(const std::vector<uint8_t>& rgba, int width, int height) {
    const int halfWidth = width / 2, halfHeight = height / 2;
    std::vector<uint8_t> half(size_t(halfWidth) * halfHeight * 4);
    for (int y = 0; y < halfHeight; ++y) {
        const uint8_t* top = rgba.data() + size_t(2 * y) * width * 4;
        const uint8_t* bottom = top + size_t(width) * 4;
        uint8_t* to = half.data() + size_t(y) * halfWidth * 4;
        for (int x = 0; x < halfWidth * 4; ++x) {
            const int at = (x / 4) * 8 + x % 4;
            to[x] = uint8_t((top[at] + top[at + 4] + bottom[at] + bottom[at + 4] + 2) / 4);
        }
    }
    return half;
}

struct LiqDeleter {
    void operator()(liq_attr* p) const { liq_attr_destroy(p); }
    void operator()(liq_image* p) const { liq_image_destroy(p); }
    void operator()(liq_result* p) const { liq_result_destroy(p); }
};

// libimagequant runs its loops on OpenMP threads, as many as there are
// processors. For pictures of a few hundred thousand pixels their waiting
// costs more than they share out, most of all on a busy machine (a 640 x 480
// picture took 0.9 s on 15 threads and 0.35 s on one), so picexe keeps the
// library to one thread, found through the loader so that picexe itself
// need not link OpenMP.
void keepLibraryToOneThread() {
    static const bool done = [] {
        using SetThreads = void (*)(int);
        if (auto set = reinterpret_cast<SetThreads>(dlsym(RTLD_DEFAULT, "omp_set_num_threads"))) set(1);
        return true;
    }();
    (void)done;
}

// libimagequant's error diffusion, which holds back in busy parts of the
// picture where dithering adds more noise than it takes away, onto our own
// palette: every entry is given as a fixed colour, so the library keeps them
// all and adds none. False when its palette comes back any different.
bool remapDiffusedByLibrary(int width, int height, const std::vector<uint8_t>& rgba, const uint8_t* palette,
                            int count, std::vector<uint8_t>& indices) {
    std::unique_ptr<liq_attr, LiqDeleter> attr(liq_attr_create());
    if (!attr || liq_set_max_colors(attr.get(), std::max(count, 2)) != LIQ_OK) return false;
    // Nothing is searched, and the palette is all DAC colours already.
    liq_set_min_posterization(attr.get(), 2);
    std::unique_ptr<liq_image, LiqDeleter> input(liq_image_create_rgba(attr.get(), rgba.data(), width, height, 0));
    if (!input) return false;
    for (int i = 0; i < count; ++i) {
        const liq_color colour = {palette[3 * i], palette[3 * i + 1], palette[3 * i + 2], 255};
        if (liq_image_add_fixed_color(input.get(), colour) != LIQ_OK) return false;
    }
    liq_result* raw = nullptr;
    if (liq_image_quantize(input.get(), attr.get(), &raw) != LIQ_OK || !raw) return false;
    std::unique_ptr<liq_result, LiqDeleter> quantized(raw);
    liq_set_dithering_level(quantized.get(), 1.0f);
    const size_t pixels = size_t(width) * height;
    std::vector<uint8_t> remapped(pixels);
    if (liq_write_remapped_image(quantized.get(), input.get(), remapped.data(), pixels) != LIQ_OK) return false;
    const liq_palette* got = liq_get_palette(quantized.get());
    std::array<uint8_t, 256> ours{};
    for (unsigned j = 0; j < got->count; ++j) {
        int match = -1;
        for (int i = 0; i < count && match < 0; ++i) {
            if (got->entries[j].r == palette[3 * i] && got->entries[j].g == palette[3 * i + 1] &&
                got->entries[j].b == palette[3 * i + 2]) {
                match = i;
            }
        }
        if (match < 0) return false;
        ours[j] = uint8_t(match);
    }
    indices.resize(pixels);
    for (size_t i = 0; i < pixels; ++i) indices[i] = ours[remapped[i]];
    return true;
}

// The library's palette with each component on the DAC's levels, the
// entries past its count 0; true when every component was on them already.
bool readDacPalette(const liq_palette* palette, std::array<uint8_t, 768>& out) {
    out.fill(0);
    bool exact = true;
    for (unsigned i = 0; i < palette->count; ++i) {
        const uint8_t entry[3] = {palette->entries[i].r, palette->entries[i].g, palette->entries[i].b};
        for (int c = 0; c < 3; ++c) {
            out[i * 3 + size_t(c)] = dacComponent(entry[c]);
            exact = exact && out[i * 3 + size_t(c)] == entry[c];
        }
    }
    return exact;
}

bool quantizeWithLibrary(const RgbImage& image, const QuantizeOptions& options, IndexedImage& result,
                         std::string* error) {
    const QuantizeTuning& tuning = options.tuning;
    // Measured on the corpus of photographs (QuantizeTuning): with 16
    // colours or fewer the steps between entries are wide, and a pixel is
    // busy from fewer of them.
    const bool fewColours = options.bitsPerPixel <= 4;
    const float ditherLevel = std::min(tuning.ditherLevel < 0 ? (fewColours ? 0.65f : 0.7f) : tuning.ditherLevel, 1.0f);
    BusyDither busy{fewColours ? 0.3f : 0.35f, fewColours ? 1.0f : 2.0f, fewColours ? 3.0f : 5.0f};
    if (tuning.busyDitherLevel >= 0) {
        busy.strength = std::min(tuning.busyDitherLevel, 1.0f);
    } else if (tuning.ditherLevel >= 0) {
        busy.strength = ditherLevel;
    }
    const size_t pixels = size_t(image.width) * image.height;
    std::vector<uint8_t> rgba(pixels * 4);
    for (size_t i = 0; i < pixels; ++i) {
        rgba[i * 4] = image.rgb[i * 3];
        rgba[i * 4 + 1] = image.rgb[i * 3 + 1];
        rgba[i * 4 + 2] = image.rgb[i * 3 + 2];
        rgba[i * 4 + 3] = 0xFF;
    }
    keepLibraryToOneThread();
    std::unique_ptr<liq_attr, LiqDeleter> attr(liq_attr_create());
    if (!attr) {
        if (error) *error = "out of memory";
        return false;
    }
    liq_set_max_colors(attr.get(), 1 << options.bitsPerPixel);
    liq_set_speed(attr.get(), tuning.speed < 1 ? (fewColours ? 4 : 7) : std::min(tuning.speed, 10));
    // Searching among the colours the DAC shows (6 bits a component) is the
    // search that matters here, and the library's colour histogram is far
    // smaller for it; its palette then comes out in DAC colours.
    if (tuning.posterize) liq_set_min_posterization(attr.get(), 2);
    // A photograph's first palette is searched for in the picture at half
    // its size (each 2 x 2 block's mean), a quarter of the work for the
    // library, as the refinement and the mapping see every pixel; a picture
    // of few colours, whose blocks would blend them, is searched whole.
    const ColourCounts counts = countColours(image);
    const bool searchHalf = tuning.refine && !tuning.libraryDither && image.width >= 2 && image.height >= 2 &&
                            counts.colour.size() > size_t(4) << options.bitsPerPixel;
    const std::vector<uint8_t> half = searchHalf ? halfSize(rgba, image.width, image.height) : std::vector<uint8_t>();
    std::unique_ptr<liq_image, LiqDeleter> input(
        searchHalf ? liq_image_create_rgba(attr.get(), half.data(), image.width / 2, image.height / 2, 0)
                   : liq_image_create_rgba(attr.get(), rgba.data(), image.width, image.height, 0));
    if (!input) {
        if (error) *error = "the quantiser refused the picture";
        return false;
    }
    const uint32_t background = shownColour(options.background, options.bitsPerPixel, false);
    if (options.backgroundFirst) {
        const liq_color colour = {uint8_t(background >> 16), uint8_t(background >> 8), uint8_t(background), 255};
        liq_image_add_fixed_color(input.get(), colour);
    }
    liq_result* raw = nullptr;
    liq_error status = liq_image_quantize(input.get(), attr.get(), &raw);
    std::unique_ptr<liq_result, LiqDeleter> quantized(raw);
    if (status != LIQ_OK || !quantized) {
        if (error) *error = "the quantiser failed (error " + std::to_string(int(status)) + ")";
        return false;
    }
    const liq_palette* palette = liq_get_palette(quantized.get());
    result.colours = int(palette->count);
    const bool shownExactly = readDacPalette(palette, result.palette);
    if (!tuning.refine && tuning.libraryDither && options.dither == Dither::floydSteinberg && shownExactly) {
        // The library's own error diffusion onto its own palette.
        liq_set_dithering_level(quantized.get(), ditherLevel);
        result.indices.resize(pixels);
        if (liq_write_remapped_image(quantized.get(), input.get(), result.indices.data(), pixels) == LIQ_OK) {
            // Remapping refines the palette once more: the final one is read
            // after it, and kept when it is still all DAC colours.
            const liq_palette* final = liq_get_palette(quantized.get());
            std::array<uint8_t, 768> finalPalette;
            if (int(final->count) == result.colours && readDacPalette(final, finalPalette)) {
                result.palette = finalPalette;
                return true;
            }
        }
    }
    quantized.reset();
    input.reset();
    if (tuning.refine) {
        const int fixedEntry = options.backgroundFirst ? paletteEntryOf(result, background) : -1;
        refinePalette(counts, result.palette.data(), result.colours, fixedEntry);
    }
    if (options.dither != Dither::floydSteinberg || !tuning.libraryDither ||
        !remapDiffusedByLibrary(image.width, image.height, rgba, result.palette.data(), result.colours, result.indices)) {
        remapToPalette(image, result.palette.data(), result.colours, options.dither, result.indices, ditherLevel,
                       false, &busy);
    }
    return true;
}

}  // namespace

void orderPaletteByUse(IndexedImage& result, bool keepFirst) {
    std::array<uint64_t, 256> uses{};
    for (uint8_t index : result.indices) ++uses[index];
    std::vector<int> order(size_t(result.colours));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin() + (keepFirst ? 1 : 0), order.end(),
                     [&](int a, int b) { return uses[size_t(a)] > uses[size_t(b)]; });
    if (keepFirst && result.colours > 0 && !uses[0]) uses[0] = 1;  // kept even when no pixel uses it
    std::array<uint8_t, 256> newIndex{};
    std::array<uint8_t, 768> palette{};
    int used = 0;
    for (int old : order) {
        if (!uses[size_t(old)]) break;
        newIndex[size_t(old)] = uint8_t(used);
        for (int c = 0; c < 3; ++c) palette[size_t(used) * 3 + size_t(c)] = result.palette[size_t(old) * 3 + size_t(c)];
        ++used;
    }
    for (uint8_t& index : result.indices) index = newIndex[index];
    result.palette = palette;
    result.colours = used;
}

bool parseDither(const std::string& text, Dither& dither) {
    if (text == "fs") {
        dither = Dither::floydSteinberg;
    } else if (text == "ordered") {
        dither = Dither::ordered;
    } else if (text == "none") {
        dither = Dither::none;
    } else {
        return false;
    }
    return true;
}

uint8_t dacComponent(uint8_t value) {
    int best = 0, bestDistance = INT_MAX;
    for (int level = std::max(0, (value >> 2) - 1); level <= std::min(63, (value >> 2) + 1); ++level) {
        int shown = (level << 2) | (level >> 4);
        int distance = abs(shown - value);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = shown;
        }
    }
    return uint8_t(best);
}

bool quantizeImage(const RgbImage& image, const QuantizeOptions& options, IndexedImage& result, std::string* error) {
    result = IndexedImage{};
    result.width = image.width;
    result.height = image.height;
    const int bits = options.bitsPerPixel;
    if (bits != 1 && bits != 2 && bits != 3 && bits != 4 && bits != 8) {
        if (error) *error = "bits per pixel must be 1, 2, 3, 4 or 8";
        return false;
    }
    if (image.width <= 0 || image.height <= 0 || image.rgb.size() != size_t(image.width) * image.height * 3) {
        if (error) *error = "empty picture";
        return false;
    }
    if (bits == 1) {
        quantizeOneBit(image, options.dither, result);
        return true;
    }
    if (options.egaColours) {
        if (bits > 4) {
            if (error) *error = "EGA colours need 2, 3 or 4 bits per pixel";
            return false;
        }
        quantizeEga(image, options, result);
    } else if (!quantizeWithLibrary(image, options, result, error)) {
        return false;
    }
    if (options.backgroundFirst) {
        moveColourFirst(result, shownColour(options.background, bits, options.egaColours), 1 << bits);
    }
    orderPaletteByUse(result, options.backgroundFirst);
    return true;
}

uint32_t shownColour(uint32_t colour, int bitsPerPixel, bool egaColours) {
    if (bitsPerPixel == 1) return oneBitIndex(colour) ? 0xFFFFFF : 0;
    uint32_t shown = 0;
    for (int shift = 16; shift >= 0; shift -= 8) {
        const uint8_t value = uint8_t(colour >> shift);
        const uint8_t level = egaColours ? EGA_LEVELS[(value + 0x2A) / 0x55] : dacComponent(value);
        shown |= uint32_t(level) << shift;
    }
    return shown;
}

int oneBitIndex(uint32_t colour) {
    return brightnessOf(int(colour >> 16) & 0xFF, int(colour >> 8) & 0xFF, int(colour) & 0xFF) >= 127.5f ? 1 : 0;
}
