// The page's loading of PNG, GIF and WebP: see page_load.h.
#include "web/src/page_load.h"

#include <math.h>

#include <algorithm>
#include <utility>

#include "tools/lib/colour_profile.h"
#include "web/src/page_jpeg.h"
#include "web/src/page_scale.h"

namespace {

bool hasAlpha(int bands) { return bands == 2 || bands == 4; }

// One band of `image` as the three samples of an RGB image, so that the
// 8-bit scaler, which works on each sample by itself, scales it.
RgbImage bandAsRgb(const DecodedImage& image, int band) {
    RgbImage out{image.width, image.height, {}};
    const size_t pixels = size_t(image.width) * size_t(image.height);
    out.rgb.resize(pixels * 3);
    for (size_t i = 0; i < pixels; ++i) {
        const uint8_t v = image.samples[i * size_t(image.bands) + size_t(band)];
        out.rgb[i * 3] = out.rgb[i * 3 + 1] = out.rgb[i * 3 + 2] = v;
    }
    return out;
}

// Scaled in 8 bits, each band by itself: the colour bands as one RGB
// image (grey as three equal ones), alpha as another.
DecodedImage scaleBands(const DecodedImage& image, int width, int height) {
    const int colours = image.bands >= 3 ? 3 : 1;
    RgbImage colour;
    if (colours == 3) {
        colour = {image.width, image.height, {}};
        const size_t pixels = size_t(image.width) * size_t(image.height);
        colour.rgb.resize(pixels * 3);
        for (size_t i = 0; i < pixels; ++i) {
            std::copy_n(&image.samples[i * size_t(image.bands)], 3, &colour.rgb[i * 3]);
        }
    } else {
        colour = bandAsRgb(image, 0);
    }
    colour = scaleLikeLoader(std::move(colour), width, height, SourceKind::other);
    RgbImage alpha;
    if (hasAlpha(image.bands)) alpha = scaleLikeLoader(bandAsRgb(image, image.bands - 1), width, height, SourceKind::other);
    DecodedImage out{width, height, image.bands, {}, image.profile};
    const size_t pixels = size_t(width) * size_t(height);
    out.samples.resize(pixels * size_t(image.bands));
    for (size_t i = 0; i < pixels; ++i) {
        uint8_t* to = &out.samples[i * size_t(image.bands)];
        std::copy_n(&colour.rgb[i * 3], colours, to);
        if (hasAlpha(image.bands)) to[colours] = alpha.rgb[i * 3];
    }
    return out;
}

// Scaled in floating point with the colours multiplied by alpha first and
// divided by it after, as the loader scales a picture with alpha both
// ways; then back to 8 bits, truncated.
DecodedImage scalePremultiplied(const DecodedImage& image, int width, int height) {
    const size_t bands = size_t(image.bands), rowSamples = size_t(image.width) * bands;
    // Multiplied and averaged by whole blocks of rows at once, in double
    // precision, as the two steps one after the other would give.
    const int block = floatRowBlock(image.height, height);
    FloatImage multiplied{image.width, (image.height + block - 1) / block, image.bands, {}};
    multiplied.samples.resize(rowSamples * size_t(multiplied.height));
    std::vector<float> row(rowSamples);
    std::vector<double> sum(rowSamples);
    for (int oy = 0; oy < multiplied.height; ++oy) {
        std::fill(sum.begin(), sum.end(), 0.0);
        for (int k = 0; k < block; ++k) {
            const uint8_t* from = &image.samples[size_t(std::min(image.height - 1, oy * block + k)) * rowSamples];
            for (size_t x = 0; x < rowSamples; x += bands) {
                const uint8_t alpha = from[x + bands - 1];
                const float share = float(float(alpha) / 255.0);
                for (size_t b = 0; b + 1 < bands; ++b) row[x + b] = float(from[x + b]) * share;
                row[x + bands - 1] = alpha;
            }
            if (block == 1) break;
            for (size_t i = 0; i < rowSamples; ++i) sum[i] += row[i];
        }
        float* to = &multiplied.samples[size_t(oy) * rowSamples];
        for (size_t i = 0; i < rowSamples; ++i) to[i] = block == 1 ? row[i] : float(sum[i] / block);
    }
    const FloatImage scaled = scaleFloatLikeLoader(std::move(multiplied), width, height, image.height);
    DecodedImage out{width, height, image.bands, {}, image.profile};
    out.samples.resize(size_t(width) * size_t(height) * bands);
    for (size_t i = 0; i < size_t(width) * size_t(height); ++i) {
        const float* p = &scaled.samples[i * bands];
        uint8_t* q = &out.samples[i * bands];
        const float alpha = p[bands - 1];
        const float factor = fabsf(alpha) < 0.01f ? 0.0f : float(255.0 / alpha);
        for (size_t b = 0; b + 1 < bands; ++b) q[b] = uint8_t(std::clamp(double(factor * p[b]), 0.0, 255.0));
        q[bands - 1] = uint8_t(std::clamp(double(std::clamp(alpha, 0.0f, 255.0f)), 0.0, 255.0));
    }
    return out;
}

// RGB: grey widened, alpha laid over the background in floating point
// (the colour times alpha plus the background times what alpha leaves,
// over 255), then half added and the fraction dropped.
RgbImage toRgb(const DecodedImage& image, uint32_t background) {
    RgbImage out{image.width, image.height, {}};
    const size_t pixels = size_t(image.width) * size_t(image.height), bands = size_t(image.bands);
    out.rgb.resize(pixels * 3);
    const bool alpha = hasAlpha(image.bands);
    const float back[3] = {float((background >> 16) & 0xFF), float((background >> 8) & 0xFF), float(background & 0xFF)};
    for (size_t i = 0; i < pixels; ++i) {
        const uint8_t* p = &image.samples[i * bands];
        for (size_t c = 0; c < 3; ++c) {
            const uint8_t v = p[bands >= 3 ? c : 0];
            if (!alpha) {
                out.rgb[i * 3 + c] = v;
                continue;
            }
            const float a = p[bands - 1];
            const float rest = float(255.0 - a);
            // A black background takes the loader's shorter sum.
            const float laid = background == 0 ? float((double(v) * a) / 255.0)
                                                : float((double(v) * a + double(back[c]) * rest) / 255.0);
            const float rounded = 1.0f * laid + 0.5f;
            out.rgb[i * 3 + c] = uint8_t(std::clamp(double(rounded), 0.0, 255.0));
        }
    }
    return out;
}

}  // namespace

PageLoad loadLikeLoader(ImageKind kind, const uint8_t* bytes, size_t size, const FrameRequest& request,
                        uint32_t background, PageLoaded& loaded, std::string* error) {
    loaded = PageLoaded{};
    ImageHeader header;
    if (!readImageHeader(kind, bytes, size, header, error)) return PageLoad::damaged;
    // Framed as it is shown; everything up to the turn happens as it is
    // stored.
    const bool turned = header.orientation >= 5;
    loaded.sourceWidth = turned ? header.height : header.width;
    loaded.sourceHeight = turned ? header.width : header.height;
    if (!frameFor(loaded.sourceWidth, loaded.sourceHeight, request, loaded.frame, error)) return PageLoad::cannotFrame;
    int width = loaded.frame.scaled.width, height = loaded.frame.scaled.height;
    if (turned) std::swap(width, height);
    double scale = 1.0;
    if (kind == ImageKind::webp) {
        // The decoder scales by the smaller shrink, never up.
        const double shrink = std::min(double(header.width) / width, double(header.height) / height);
        scale = 1.0 / std::max(1.0, shrink);
    }
    DecodedImage image;
    if (!decodeImage(kind, bytes, size, scale, image, error)) return PageLoad::damaged;
    const double hshrink = double(image.width) / width, vshrink = double(image.height) / height;
    if (image.width != width || image.height != height) {
        if (hasAlpha(image.bands) && hshrink != 1.0 && vshrink != 1.0) {
            image = scalePremultiplied(image, width, height);
        } else {
            image = scaleBands(image, width, height);
        }
    }
    // The loader turns the picture upright, cuts it, and then converts it
    // pixel by pixel: converted first and turned (and cut by the maker's
    // caller) after, each pixel comes out the same.
    if (!image.profile.empty() && image.bands >= 3) {
        // A profile that cannot be read, or of other colours, leaves the
        // pixels as they are, as in the loader.
        convertToSrgb(image.samples.data(), size_t(image.width) * size_t(image.height),
                      image.bands == 3 ? PixelLayout::rgb8 : PixelLayout::rgba8, image.profile.data(),
                      image.profile.size());
    }
    loaded.picture = turnUpright(toRgb(image, background), header.orientation);
    return PageLoad::ok;
}
