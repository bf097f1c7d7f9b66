#include "tools/lib/picture_maker.h"

#include <math.h>
#include <stddef.h>

#include <algorithm>

#include "tools/lib/picture_decode.h"

namespace {

std::string sizeText(int width, int height) { return std::to_string(width) + " x " + std::to_string(height); }

// The viewer shows the screen outside the picture in palette entry 0. The
// largest screen a picture of 2 to 8 bits is shown on is 640 x 480.
bool leavesScreenUncovered(int width, int height, const MakeSettings& settings) {
    if (settings.screen.width && (width < settings.screen.width || height < settings.screen.height)) return true;
    return width < 640 || height < 480;
}

}  // namespace

void codeLines(const PictureSpec& spec, std::vector<uint8_t>& data, std::vector<uint32_t>& lengths) {
    const int planes = spec.bitsPerPixel >= 2 && spec.bitsPerPixel <= 4 ? spec.bitsPerPixel : 1;
    data.clear();
    lengths.clear();
    for (int y = 0; y < spec.height; ++y) {
        const size_t before = data.size();
        const std::vector<uint8_t> line = lineBytes(spec, y);
        if (!spec.runLength) {
            data.insert(data.end(), line.begin(), line.end());
        } else {
            // Each plane line by itself: no run reaches into the next one.
            const size_t perPlane = line.size() / size_t(planes);
            for (int plane = 0; plane < planes; ++plane) {
                const std::vector<uint8_t> code = runLengthEncodeLine(line.data() + size_t(plane) * perPlane, perPlane);
                data.insert(data.end(), code.begin(), code.end());
            }
        }
        lengths.push_back(uint32_t(data.size() - before));
    }
}

double shownPsnr(const RgbImage& source, const std::vector<uint8_t>& indices, const uint8_t* palette) {
    const size_t pixels = size_t(source.width) * size_t(source.height);
    if (!pixels || indices.size() != pixels) return 0;
    double sum = 0;
    for (size_t i = 0; i < pixels; ++i) {
        const uint8_t* want = source.rgb.data() + i * 3;
        const uint8_t* got = palette + size_t(indices[i]) * 3;
        for (int c = 0; c < 3; ++c) {
            const double d = double(want[c]) - shownByDac(got[c]);
            sum += d * d;
        }
    }
    const double mse = sum / double(pixels * 3);
    return mse == 0 ? 99.0 : 10 * log10(255.0 * 255.0 / mse);
}

MakeStatus makePictureFile(const RgbImage& picture, const MakeSettings& settings,
                           const std::vector<uint8_t>& viewerImage, MadePicture& made, std::string* error) {
    made = MadePicture{};
    const int bits = settings.bitsPerPixel;
    PictureSpec spec;
    spec.width = std::max(picture.width, settings.screen.width);
    spec.height = std::max(picture.height, settings.screen.height);
    spec.bitsPerPixel = bits;
    spec.runLength = settings.runLength;
    spec.creator = settings.creator;

    // A picture that cannot fit even at its best coding is refused before
    // the colours are chosen.
    LineLayout layout;
    layout.planes = bits >= 2 && bits <= 4 ? bits : 1;
    layout.planeBytes = bits > 4 ? spec.width : (spec.width + 7) / 8;
    layout.runLength = spec.runLength;
    const uint64_t leastFile = uint64_t(DOS_HEADER_BYTES) + VIEWER_IMAGE_BYTES + leastDataBytes(layout, spec.height);
    if (spec.width > MAX_IMAGE_SIDE || spec.height > MAX_IMAGE_SIDE) {
        if (error) *error = "a " + sizeText(spec.width, spec.height) + " picture is wider or higher than 32767";
        return MakeStatus::tooLarge;
    }
    if (leastFile - DOS_HEADER_BYTES > VIEWER_MAX_LOAD_IMAGE_BYTES) {
        if (error) {
            *error = "a " + sizeText(spec.width, spec.height) +
                     " picture is too large for the viewer: " + viewerLimitProblem(leastFile, {});
        }
        return MakeStatus::tooLarge;
    }

    QuantizeOptions quantize;
    quantize.bitsPerPixel = bits;
    quantize.dither = settings.dither;
    quantize.egaColours = settings.egaColours;
    // Placed on a larger screen, the picture is surrounded by entry 0.
    quantize.backgroundFirst = bits > 1 && leavesScreenUncovered(picture.width, picture.height, settings);
    quantize.background = settings.background;
    IndexedImage indexed;
    if (!quantizeImage(picture, quantize, indexed, error)) return MakeStatus::failed;
    made.psnr = shownPsnr(picture, indexed.indices, indexed.palette.data());

    // The picture on its screen, the rest in the background's entry.
    made.at = placeOnScreen({picture.width, picture.height}, {spec.width, spec.height}, settings.place);
    if (spec.width == picture.width && spec.height == picture.height) {
        spec.pixels = std::move(indexed.indices);
    } else {
        const uint8_t surround = uint8_t(bits == 1 ? oneBitIndex(settings.background) : 0);
        spec.pixels.assign(size_t(spec.width) * size_t(spec.height), surround);
        for (int y = 0; y < picture.height; ++y) {
            std::copy_n(indexed.indices.begin() + ptrdiff_t(size_t(y) * size_t(picture.width)), picture.width,
                        spec.pixels.begin() + ptrdiff_t(size_t(y + made.at.top) * size_t(spec.width) + size_t(made.at.left)));
        }
        indexed.indices.clear();
        if (bits > 1) {
            indexed.indices = std::move(spec.pixels);
            orderPaletteByUse(indexed, true);
            spec.pixels = std::move(indexed.indices);
        }
    }
    spec.palette = indexed.palette;

    std::vector<uint8_t> data;
    std::vector<uint32_t> lengths;
    codeLines(spec, data, lengths);
    const uint64_t fileBytes = uint64_t(DOS_HEADER_BYTES) + VIEWER_IMAGE_BYTES + data.size();
    const std::string problem = viewerLimitProblem(fileBytes, lengths);
    if (!problem.empty()) {
        if (error) *error = "the viewer cannot show this picture: " + problem;
        return MakeStatus::tooLarge;
    }
    made.file = buildPictureFile(viewerImage, makeHeader(spec), spec.palette, data);
    made.width = spec.width;
    made.pictureWidth = picture.width;
    made.pictureHeight = picture.height;
    made.height = spec.height;
    made.colours = indexed.colours;
    return MakeStatus::ok;
}
