// Making a self-executing picture in the page, as `picexe make --target`
// makes it: the framing arithmetic and the maker are picexe's own, the
// scaling follows picexe's loader (page_scale.h), and JPEG, PNG, GIF and
// WebP are decoded as the loader decodes them (page_jpeg.h, page_load.h);
// only a CMYK JPEG is left to the browser's decoder.
#include <emscripten/emscripten.h>

#include <string>
#include <vector>

#include "tools/lib/picture_maker.h"
#include "tools/lib/screen_fit.h"
#include "tools/picexe/viewer_image.h"
#include "web/src/page_jpeg.h"
#include "web/src/page_load.h"
#include "web/src/page_scale.h"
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

// The scaled picture cut to the frame, made into a self-executing picture;
// the result describes it (or says why it could not be made).
int cutAndMake(RgbImage picture, const Frame& frame, const PageOptions& options, int sourceWidth,
               int sourceHeight) {
    if (frame.kept.width != frame.scaled.width || frame.kept.height != frame.scaled.height) {
        RgbImage kept{frame.kept.width, frame.kept.height, {}};
        kept.rgb.resize(size_t(kept.width) * size_t(kept.height) * 3);
        for (int y = 0; y < kept.height; ++y) {
            const uint8_t* from = picture.rgb.data() + (size_t(y + frame.top) * size_t(picture.width) + size_t(frame.left)) * 3;
            std::copy(from, from + size_t(kept.width) * 3, kept.rgb.data() + size_t(y) * size_t(kept.width) * 3);
        }
        picture = std::move(kept);
    }
    MadePicture made;
    std::string error;
    if (makePictureFile(picture, options.settings, viewerImageForPictures("make"), made, &error) != MakeStatus::ok) {
        setResultError(error);
        return 1;
    }
    setResultJson({{"ok", true},
                   {"sourceWidth", sourceWidth},
                   {"sourceHeight", sourceHeight},
                   {"width", made.width},
                   {"height", made.height},
                   {"bits", options.settings.bitsPerPixel},
                   {"colours", made.colours},
                   {"fileBytes", made.file.size()},
                   {"psnr", made.psnr},
                   {"offset", appendResultBytes(made.file.data(), made.file.size())}});
    return 0;
}

// A make's start: the last result dropped and the options read. False,
// with the result saying why, when they are not as the page gives them.
bool startMake(const char* optionsText, PageOptions& options) {
    webResult().bytes.clear();
    std::string error;
    if (readOptions(optionsText, options, &error)) return true;
    setResultError(error);
    return false;
}

// A file the decoder could not read: the result has "damaged" and the
// decoder's message.
int damagedResult(const std::string& error) {
    setResultJson({{"ok", false}, {"damaged", true}, {"message", error}});
    return 1;
}

}  // namespace

extern "C" {

// A decoded image (RGBA, as the browser gives it) into a self-executing
// picture: framed, scaled and cut as picexe's loader does it, transparent
// pixels laid on the background colour first, then picexe's maker.
// `format`: 1 the image came from a JPEG (whose decoder scales on load),
// 0 anything else. The page uses it only for what the module leaves to the
// browser's decoder: a CMYK JPEG.
EMSCRIPTEN_KEEPALIVE int web_make(const uint8_t* rgba, int width, int height, int format, const char* optionsText) {
    PageOptions options;
    if (!startMake(optionsText, options)) return 1;
    std::string error;
    Frame frame;
    if (!frameFor(width, height, options.frame, frame, &error)) {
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
    const SourceKind kind = format == 1 ? SourceKind::jpeg : SourceKind::other;
    picture = scaleLikeLoader(std::move(picture), frame.scaled.width, frame.scaled.height, kind);
    return cutAndMake(std::move(picture), frame, options, width, height);
}

// A JPEG file into a self-executing picture, decoded here as picexe's
// loader decodes it. Returns 2, with "leftToBrowser" and the reason in the
// result, for a JPEG whose colours the browser's decoder must convert
// (then web_make takes what the browser decoded); a damaged JPEG's result
// has "damaged" and the decoder's message.
EMSCRIPTEN_KEEPALIVE int web_make_jpeg(const uint8_t* bytes, size_t size, const char* optionsText) {
    PageOptions options;
    if (!startMake(optionsText, options)) return 1;
    std::string error;
    JpegHeader header;
    PageJpeg status = readJpegHeader(bytes, size, header, &error);
    int width = 0, height = 0;
    shownSize(header, width, height);
    Frame frame;
    RgbImage picture;
    if (status == PageJpeg::ok) {
        if (!frameFor(width, height, options.frame, frame, &error)) {
            setResultError(error);
            return 1;
        }
        status = loadJpegLikeLoader(bytes, size, frame.scaled.width, frame.scaled.height, picture, &error);
    }
    if (status == PageJpeg::leftToBrowser) {
        setResultJson({{"ok", false}, {"leftToBrowser", true}, {"message", error}});
        return 2;
    }
    if (status == PageJpeg::damaged) return damagedResult(error);
    return cutAndMake(std::move(picture), frame, options, width, height);
}

// A PNG (`kind` 0), GIF (1) or WebP (2) file into a self-executing
// picture, decoded here as picexe's loader decodes it. A damaged file's
// result has "damaged" and the decoder's message.
EMSCRIPTEN_KEEPALIVE int web_make_image(const uint8_t* bytes, size_t size, int kind, const char* optionsText) {
    PageOptions options;
    if (!startMake(optionsText, options)) return 1;
    std::string error;
    const ImageKind imageKind = kind == 1 ? ImageKind::gif : kind == 2 ? ImageKind::webp : ImageKind::png;
    PageLoaded loaded;
    const PageLoad status =
        loadLikeLoader(imageKind, bytes, size, options.frame, options.settings.background, loaded, &error);
    if (status == PageLoad::damaged) return damagedResult(error);
    if (status != PageLoad::ok) {
        setResultError(error);
        return 1;
    }
    return cutAndMake(std::move(loaded.picture), loaded.frame, options, loaded.sourceWidth, loaded.sourceHeight);
}

}  // extern "C"
