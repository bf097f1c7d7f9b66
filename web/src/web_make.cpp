// Making a self-executing picture in the page: the browser decodes and
// scales the image, this part places it on the target's screen, chooses
// the colours and codes the lines with picexe's own code.
#include <emscripten/emscripten.h>
#include <math.h>

#include <string>
#include <vector>

#include "tools/lib/image_load.h"
#include "tools/lib/picture_decode.h"
#include "tools/lib/picture_file.h"
#include "tools/lib/quantize.h"
#include "tools/lib/resize.h"
#include "tools/picexe/viewer_image.h"
#include "web/src/web_result.h"

namespace {

using json = nlohmann::json;

struct Target {
    const char* name;
    FitTarget fit;
    int bits;
    bool ega;
};

const Target TARGETS[] = {
    {"cga", FitTarget::cga, 1, false}, {"hercules", FitTarget::hercules, 1, false},
    {"ega", FitTarget::ega, 4, true},  {"vga16", FitTarget::vga, 4, false},
    {"vga", FitTarget::vga, 8, false}, {"svga", FitTarget::svga, 8, false},
};

const Target* findTarget(const std::string& name) {
    for (const Target& target : TARGETS) {
        if (name == target.name) return &target;
    }
    return nullptr;
}

// The size the browser scales the image to and where it goes on the
// screen: inside the screen ("center", "top-left"), or covering it with
// the overflow cut evenly on both sides ("crop").
struct Plan {
    ScreenShape screen{};
    int scaledWidth = 0, scaledHeight = 0;  // the image after scaling
    int cutX = 0, cutY = 0;                 // crop: the first kept column and line
    int placeX = 0, placeY = 0;             // where the kept part lands on the screen
};

bool makePlan(int width, int height, const Target& target, const std::string& place, Plan& plan, std::string* error) {
    if (place != "center" && place != "top-left" && place != "crop") {
        *error = "placement takes center, top-left or crop";
        return false;
    }
    plan.screen = screenShape(target.fit, target.bits);
    const ScreenShape& s = plan.screen;
    if (place == "crop") {
        // The scale at which the picture, with its own proportions on the
        // screen's pixels, covers the whole screen.
        const double across = double(s.width) * s.aspectX / width, down = double(s.height) * s.aspectY / height;
        const double scale = std::max(across, down);
        plan.scaledWidth = std::max(s.width, int(lround(width * scale / s.aspectX)));
        plan.scaledHeight = std::max(s.height, int(lround(height * scale / s.aspectY)));
        plan.cutX = (plan.scaledWidth - s.width) / 2;
        plan.cutY = (plan.scaledHeight - s.height) / 2;
    } else {
        const PictureSize size = fitSize(width, height, s);
        plan.scaledWidth = size.width;
        plan.scaledHeight = size.height;
        if (place == "center") {
            plan.placeX = (s.width - size.width) / 2;
            plan.placeY = (s.height - size.height) / 2;
        }
    }
    return true;
}

// The picture's error against what was asked for, as the screen shows it.
double psnr(const RgbImage& wanted, const IndexedImage& made) {
    double sum = 0;
    const size_t pixels = made.indices.size();
    for (size_t i = 0; i < pixels; ++i) {
        const uint8_t* shown = made.palette.data() + size_t(made.indices[i]) * 3;
        for (int c = 0; c < 3; ++c) {
            const double d = double(wanted.rgb[i * 3 + size_t(c)]) - shown[c];
            sum += d * d;
        }
    }
    if (sum == 0) return INFINITY;
    return 10 * log10(255.0 * 255.0 * double(pixels) * 3 / sum);
}

// "RRGGBB" as 0xRRGGBB.
bool parseColour(const std::string& text, uint32_t& colour) {
    if (text.size() != 6) return false;
    colour = 0;
    for (char c : text) {
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (digit < 0) return false;
        colour = colour << 4 | uint32_t(digit);
    }
    return true;
}

void codeLines(const PictureSpec& spec, std::vector<uint8_t>& data, std::vector<uint32_t>& lengths) {
    const int planes = spec.bitsPerPixel >= 2 && spec.bitsPerPixel <= 4 ? spec.bitsPerPixel : 1;
    for (int y = 0; y < spec.height; ++y) {
        const size_t before = data.size();
        const std::vector<uint8_t> line = lineBytes(spec, y);
        if (!spec.runLength) {
            data.insert(data.end(), line.begin(), line.end());
        } else {
            const size_t perPlane = line.size() / size_t(planes);
            for (int plane = 0; plane < planes; ++plane) {
                const std::vector<uint8_t> code = runLengthEncodeLine(line.data() + size_t(plane) * perPlane, perPlane);
                data.insert(data.end(), code.begin(), code.end());
            }
        }
        lengths.push_back(uint32_t(data.size() - before));
    }
}

}  // namespace

extern "C" {

// The size to scale a width x height image to for the options (JSON:
// target, place), and what part of it lands where on the screen.
EMSCRIPTEN_KEEPALIVE int web_plan(int width, int height, const char* optionsText) {
    webResult().bytes.clear();
    const json options = json::parse(optionsText, nullptr, false);
    const Target* target = options.is_object() ? findTarget(options.value("target", std::string())) : nullptr;
    if (!target) {
        setResultError("target takes cga, hercules, ega, vga16, vga or svga");
        return 1;
    }
    if (width <= 0 || height <= 0) {
        setResultError("the image has no pixels");
        return 1;
    }
    Plan plan;
    std::string error;
    if (!makePlan(width, height, *target, options.value("place", std::string("center")), plan, &error)) {
        setResultError(error);
        return 1;
    }
    setResultJson({{"ok", true},
                   {"screenWidth", plan.screen.width},
                   {"screenHeight", plan.screen.height},
                   {"scaledWidth", plan.scaledWidth},
                   {"scaledHeight", plan.scaledHeight},
                   {"cutX", plan.cutX},
                   {"cutY", plan.cutY},
                   {"placeX", plan.placeX},
                   {"placeY", plan.placeY}});
    return 0;
}

// RGBA pixels, scaled as web_plan said, into a self-executing picture.
// Options (JSON): target, place, dither (fs, ordered, none), background
// (RRGGBB, under transparent pixels and round the picture), creator.
EMSCRIPTEN_KEEPALIVE int web_make(const uint8_t* rgba, int width, int height, int sourceWidth, int sourceHeight,
                                  const char* optionsText) {
    webResult().bytes.clear();
    const json options = json::parse(optionsText, nullptr, false);
    const Target* target = options.is_object() ? findTarget(options.value("target", std::string())) : nullptr;
    if (!target) {
        setResultError("target takes cga, hercules, ega, vga16, vga or svga");
        return 1;
    }
    Dither dither = Dither::floydSteinberg;
    if (!parseDither(options.value("dither", std::string("fs")), dither)) {
        setResultError("dither takes fs, ordered or none");
        return 1;
    }
    uint32_t background = 0;
    if (!parseColour(options.value("background", std::string("000000")), background)) {
        setResultError("background takes a colour as six hexadecimal digits, RRGGBB");
        return 1;
    }
    Plan plan;
    std::string error;
    if (!makePlan(sourceWidth, sourceHeight, *target, options.value("place", std::string("center")), plan, &error)) {
        setResultError(error);
        return 1;
    }
    if (width != plan.scaledWidth || height != plan.scaledHeight) {
        setResultError("the scaled image is " + std::to_string(width) + " x " + std::to_string(height) + ", not " +
                       std::to_string(plan.scaledWidth) + " x " + std::to_string(plan.scaledHeight));
        return 1;
    }

    // The screen in the background colour, the picture on it.
    const ScreenShape& s = plan.screen;
    RgbImage screen;
    screen.width = s.width;
    screen.height = s.height;
    screen.rgb.resize(size_t(s.width) * s.height * 3);
    const uint8_t back[3] = {uint8_t(background >> 16), uint8_t(background >> 8), uint8_t(background)};
    for (size_t i = 0; i < screen.rgb.size(); ++i) screen.rgb[i] = back[i % 3];
    for (int y = 0; y < s.height - plan.placeY && y + plan.cutY < height; ++y) {
        for (int x = 0; x < s.width - plan.placeX && x + plan.cutX < width; ++x) {
            const uint8_t* from = rgba + (size_t(y + plan.cutY) * width + size_t(x + plan.cutX)) * 4;
            uint8_t* to = screen.rgb.data() + (size_t(y + plan.placeY) * s.width + size_t(x + plan.placeX)) * 3;
            const int alpha = from[3];
            for (int c = 0; c < 3; ++c) to[c] = uint8_t((from[c] * alpha + back[c] * (255 - alpha) + 127) / 255);
        }
    }

    QuantizeOptions quantize;
    quantize.bitsPerPixel = target->bits;
    quantize.dither = dither;
    quantize.egaColours = target->ega;
    IndexedImage indexed;
    if (!quantizeImage(screen, quantize, indexed, &error)) {
        setResultError(error);
        return 1;
    }
    PictureSpec spec;
    spec.width = s.width;
    spec.height = s.height;
    spec.bitsPerPixel = target->bits;
    spec.creator = options.value("creator", std::string("picexe 1.0"));
    spec.palette = indexed.palette;
    spec.pixels = indexed.indices;
    std::vector<uint8_t> data;
    std::vector<uint32_t> lengths;
    codeLines(spec, data, lengths);
    const uint64_t fileBytes = uint64_t(DOS_HEADER_BYTES) + VIEWER_IMAGE_BYTES + data.size();
    const std::string problem = viewerLimitProblem(fileBytes, lengths);
    if (!problem.empty()) {
        setResultError("the viewer cannot show this picture: " + problem);
        return 1;
    }
    const std::vector<uint8_t> file = buildPictureFile(viewerImageForPictures("make"), makeHeader(spec), spec.palette, data);
    const double quality = psnr(screen, indexed);
    setResultJson({{"ok", true},
                   {"width", spec.width},
                   {"height", spec.height},
                   {"bits", spec.bitsPerPixel},
                   {"colours", indexed.colours},
                   {"fileBytes", file.size()},
                   {"psnr", std::isfinite(quality) ? json(quality) : json(nullptr)},
                   {"offset", appendResultBytes(file.data(), file.size())}});
    return 0;
}

}  // extern "C"
