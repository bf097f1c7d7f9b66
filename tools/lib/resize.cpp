// Picture scaling: sizes from the command line, adapter screens, resampling.
#include "tools/lib/resize.h"

#include <math.h>
#include <stdlib.h>

#include <algorithm>

namespace {

// The source samples and weights that make one output sample.
struct Tap {
    int first;
    std::vector<float> weights;
};

// Shrinking: each output sample is the mean of the source samples it
// covers, weighted by how much of each it covers. Enlarging: linear
// interpolation between the two nearest source samples.
std::vector<Tap> makeTaps(int sourceCount, int outputCount) {
    std::vector<Tap> taps(static_cast<size_t>(outputCount));
    const double scale = double(sourceCount) / outputCount;
    for (int o = 0; o < outputCount; ++o) {
        Tap& tap = taps[size_t(o)];
        if (scale > 1) {
            const double from = o * scale, to = (o + 1) * scale;
            tap.first = int(floor(from));
            const int last = std::min(sourceCount - 1, int(ceil(to)) - 1);
            for (int s = tap.first; s <= last; ++s) {
                tap.weights.push_back(float((std::min(to, s + 1.0) - std::max(from, double(s))) / scale));
            }
        } else {
            const double centre = std::clamp((o + 0.5) * scale - 0.5, 0.0, double(sourceCount - 1));
            tap.first = std::min(int(floor(centre)), std::max(0, sourceCount - 2));
            const double t = centre - tap.first;
            tap.weights.push_back(float(1 - t));
            if (tap.first + 1 < sourceCount) tap.weights.push_back(float(t));
        }
    }
    return taps;
}

inline void store(float value, float& out) { out = value; }
inline void store(float value, uint8_t& out) { out = uint8_t(std::clamp(lroundf(value), 0L, 255L)); }

// Rows of `width` pixels of three samples each, resampled along the row.
template <class In, class Out>
void resampleAlongRows(const In* source, int sourceWidth, int rows, Out* output, int outputWidth) {
    const std::vector<Tap> taps = makeTaps(sourceWidth, outputWidth);
    for (int y = 0; y < rows; ++y) {
        const In* in = source + size_t(y) * sourceWidth * 3;
        Out* out = output + size_t(y) * outputWidth * 3;
        for (int x = 0; x < outputWidth; ++x) {
            const Tap& tap = taps[size_t(x)];
            float sum[3] = {0, 0, 0};
            const In* sample = in + size_t(tap.first) * 3;
            for (float weight : tap.weights) {
                sum[0] += weight * float(sample[0]);
                sum[1] += weight * float(sample[1]);
                sum[2] += weight * float(sample[2]);
                sample += 3;
            }
            for (int c = 0; c < 3; ++c) store(sum[c], out[x * 3 + c]);
        }
    }
}

// Columns of `sourceHeight` samples, resampled down the picture.
template <class In, class Out>
void resampleAlongColumns(const In* source, int width, int sourceHeight, Out* output, int outputHeight) {
    const std::vector<Tap> taps = makeTaps(sourceHeight, outputHeight);
    const size_t rowSamples = size_t(width) * 3;
    std::vector<float> sum(rowSamples);
    for (int y = 0; y < outputHeight; ++y) {
        const Tap& tap = taps[size_t(y)];
        std::fill(sum.begin(), sum.end(), 0.0f);
        for (size_t k = 0; k < tap.weights.size(); ++k) {
            const In* in = source + size_t(tap.first + int(k)) * rowSamples;
            const float weight = tap.weights[k];
            for (size_t i = 0; i < rowSamples; ++i) sum[i] += weight * float(in[i]);
        }
        Out* out = output + size_t(y) * rowSamples;
        for (size_t i = 0; i < rowSamples; ++i) store(sum[i], out[i]);
    }
}

bool parseSide(const std::string& text, int& value) {
    if (text.empty() || text.size() > 6) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    value = atoi(text.c_str());
    return value >= 1 && value <= MAX_IMAGE_SIDE;
}

}  // namespace

bool parsePictureSize(const std::string& text, PictureSize& size, std::string* error) {
    size_t cross = text.find_first_of("xX*");
    PictureSize parsed;
    if (cross == std::string::npos || !parseSide(text.substr(0, cross), parsed.width) ||
        !parseSide(text.substr(cross + 1), parsed.height)) {
        if (error) {
            *error = "size '" + text + "' is not WIDTHxHEIGHT with sides from 1 to " + std::to_string(MAX_IMAGE_SIDE);
        }
        return false;
    }
    if (uint64_t(parsed.width) * parsed.height > MAX_IMAGE_PIXELS) {
        if (error) *error = "size '" + text + "' has more than " + std::to_string(MAX_IMAGE_PIXELS) + " pixels";
        return false;
    }
    size = parsed;
    return true;
}

bool parseFitTarget(const std::string& text, FitTarget& target) {
    static const struct {
        const char* name;
        FitTarget target;
    } names[] = {{"cga", FitTarget::cga},
                 {"hercules", FitTarget::hercules},
                 {"ega", FitTarget::ega},
                 {"vga", FitTarget::vga},
                 {"svga", FitTarget::svga}};
    for (const auto& entry : names) {
        if (text == entry.name) {
            target = entry.target;
            return true;
        }
    }
    return false;
}

ScreenShape screenShape(FitTarget target, int bitsPerPixel) {
    // Pixel shape on a 4:3 monitor: (4 / width) wide to (3 / height) high.
    switch (target) {
    case FitTarget::cga: return {640, 200, 5, 12};
    case FitTarget::hercules: return {720, 348, 29, 45};
    case FitTarget::ega: return {640, 350, 35, 48};
    case FitTarget::vga: return bitsPerPixel > 4 ? ScreenShape{320, 200, 5, 6} : ScreenShape{640, 480, 1, 1};
    case FitTarget::svga: return {640, 480, 1, 1};
    }
    return {640, 480, 1, 1};
}

PictureSize fitSize(int sourceWidth, int sourceHeight, const ScreenShape& screen) {
    // A picture of w x h screen pixels looks (w * aspectX) : (h * aspectY).
    const double lines = double(screen.width) * screen.aspectX * sourceHeight / (double(screen.aspectY) * sourceWidth);
    PictureSize size;
    if (lines <= screen.height + 0.5) {
        size.width = screen.width;
        size.height = int(lround(lines));
    } else {
        size.height = screen.height;
        size.width = int(lround(double(screen.height) * screen.aspectY * sourceWidth /
                                (double(screen.aspectX) * sourceHeight)));
    }
    size.width = std::clamp(size.width, 1, screen.width);
    size.height = std::clamp(size.height, 1, screen.height);
    return size;
}

RgbImage resizeImage(const RgbImage& source, int width, int height) {
    if (width == source.width && height == source.height) return source;
    RgbImage output;
    output.width = width;
    output.height = height;
    output.rgb.assign(size_t(width) * height * 3, 0);
    // Whichever order keeps the float intermediate smaller.
    if (uint64_t(width) * source.height <= uint64_t(source.width) * height) {
        std::vector<float> between(size_t(width) * source.height * 3);
        resampleAlongRows(source.rgb.data(), source.width, source.height, between.data(), width);
        resampleAlongColumns(between.data(), width, source.height, output.rgb.data(), height);
    } else {
        std::vector<float> between(size_t(source.width) * height * 3);
        resampleAlongColumns(source.rgb.data(), source.width, source.height, between.data(), height);
        resampleAlongRows(between.data(), source.width, height, output.rgb.data(), width);
    }
    return output;
}
