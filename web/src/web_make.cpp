// Making a self-executing picture in the page, as `picexe make --target`
// makes it: the framing arithmetic and the maker are picexe's own; only the
// decoding and the scaling are the browser's.
#include <emscripten/emscripten.h>

#include <string>
#include <vector>

#include "tools/lib/picture_maker.h"
#include "tools/lib/screen_fit.h"
#include "tools/picexe/viewer_image.h"
#include "web/src/web_result.h"

namespace {

using json = nlohmann::json;

// The page's options (JSON): target (as --target), place (center,
// top-left), crop (true: fill the screen, cut the overflow), dither (fs,
// ordered, none; missing: the target's own), background (RRGGBB).
struct PageOptions {
    Target target = Target::svga;
    FrameRequest frame;
    MakeSettings settings;
};

bool readOptions(const char* text, PageOptions& options, std::string* error) {
    const json page = json::parse(text, nullptr, false);
    if (!page.is_object()) {
        *error = "the options are not JSON";
        return false;
    }
    if (!parseTarget(page.value("target", std::string()), options.target)) {
        *error = "target takes cga, hercules, ega, vga16, vga or svga";
        return false;
    }
    const TargetSettings& card = targetSettings(options.target);
    Place place = Place::center;
    if (!parsePlace(page.value("place", std::string("center")), place)) {
        *error = "place takes center or top-left";
        return false;
    }
    options.frame.framing = page.value("crop", false) ? Framing::fill : Framing::inside;
    options.frame.screen = card.screen;
    options.frame.place = place;

    MakeSettings& settings = options.settings;
    settings.bitsPerPixel = card.bitsPerPixel;
    settings.egaColours = card.egaColours;
    settings.dither = card.dither;
    const std::string dither = page.value("dither", std::string());
    if (!dither.empty() && !parseDither(dither, settings.dither)) {
        *error = "dither takes fs, ordered or none";
        return false;
    }
    if (!parseRgbHex(page.value("background", std::string("000000")), settings.background)) {
        *error = "background takes a colour as six hexadecimal digits, RRGGBB";
        return false;
    }
    settings.screen = {card.screen.width, card.screen.height};
    settings.place = place;
    return true;
}

}  // namespace

extern "C" {

// How the browser is to scale a width x height image for the options, and
// which part of the scaled image is the picture.
EMSCRIPTEN_KEEPALIVE int web_plan(int width, int height, const char* optionsText) {
    webResult().bytes.clear();
    PageOptions options;
    std::string error;
    Frame frame;
    if (!readOptions(optionsText, options, &error) || !frameFor(width, height, options.frame, frame, &error)) {
        setResultError(error);
        return 1;
    }
    setResultJson({{"ok", true},
                   {"scaledWidth", frame.scaled.width},
                   {"scaledHeight", frame.scaled.height},
                   {"left", frame.left},
                   {"top", frame.top},
                   {"keptWidth", frame.kept.width},
                   {"keptHeight", frame.kept.height}});
    return 0;
}

// RGBA pixels, the part web_plan kept, into a self-executing picture.
// Transparent pixels are laid on the background colour first, as picexe's
// loader lays them.
EMSCRIPTEN_KEEPALIVE int web_make(const uint8_t* rgba, int width, int height, const char* optionsText) {
    webResult().bytes.clear();
    PageOptions options;
    std::string error;
    if (!readOptions(optionsText, options, &error)) {
        setResultError(error);
        return 1;
    }
    RgbImage picture;
    picture.width = width;
    picture.height = height;
    picture.rgb.resize(size_t(width) * size_t(height) * 3);
    const uint32_t background = options.settings.background;
    const int back[3] = {int(background >> 16) & 0xFF, int(background >> 8) & 0xFF, int(background) & 0xFF};
    for (size_t i = 0; i < size_t(width) * size_t(height); ++i) {
        const uint8_t* from = rgba + i * 4;
        const int alpha = from[3];
        for (int c = 0; c < 3; ++c) {
            picture.rgb[i * 3 + size_t(c)] = uint8_t((from[c] * alpha + back[c] * (255 - alpha) + 127) / 255);
        }
    }
    MadePicture made;
    if (makePictureFile(picture, options.settings, viewerImageForPictures("make"), made, &error) != MakeStatus::ok) {
        setResultError(error);
        return 1;
    }
    setResultJson({{"ok", true},
                   {"width", made.width},
                   {"height", made.height},
                   {"bits", options.settings.bitsPerPixel},
                   {"colours", made.colours},
                   {"fileBytes", made.file.size()},
                   {"psnr", made.psnr},
                   {"offset", appendResultBytes(made.file.data(), made.file.size())}});
    return 0;
}

}  // extern "C"
