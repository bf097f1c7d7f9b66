// Sizes from the command line, adapter screens, targets and placement.
#include "tools/lib/screen_fit.h"

#include <math.h>
#include <stdlib.h>

#include <algorithm>
#include <string>

namespace {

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

namespace {

// A picture of w x h screen pixels looks (w * aspectX) : (h * aspectY). The
// lines the source takes at the screen's full width, and the pixels it
// takes across at the screen's full height, each with its own proportions.
double linesAtFullWidth(int sourceWidth, int sourceHeight, const ScreenShape& screen) {
    return double(screen.width) * screen.aspectX * sourceHeight / (double(screen.aspectY) * sourceWidth);
}

int widthAtFullHeight(int sourceWidth, int sourceHeight, const ScreenShape& screen) {
    return int(lround(double(screen.height) * screen.aspectY * sourceWidth / (double(screen.aspectX) * sourceHeight)));
}

}  // namespace

PictureSize fitSize(int sourceWidth, int sourceHeight, const ScreenShape& screen) {
    const double lines = linesAtFullWidth(sourceWidth, sourceHeight, screen);
    PictureSize size;
    if (lines <= screen.height + 0.5) {
        size.width = screen.width;
        size.height = int(lround(lines));
    } else {
        size.height = screen.height;
        size.width = widthAtFullHeight(sourceWidth, sourceHeight, screen);
    }
    size.width = std::clamp(size.width, 1, screen.width);
    size.height = std::clamp(size.height, 1, screen.height);
    return size;
}

PictureSize fillSize(int sourceWidth, int sourceHeight, const ScreenShape& screen) {
    // As fitSize, but the side that would fall short of the screen is the
    // one set to the screen's, and the other overflows.
    const double lines = linesAtFullWidth(sourceWidth, sourceHeight, screen);
    PictureSize size;
    if (lines >= screen.height - 0.5) {
        size.width = screen.width;
        size.height = std::max(screen.height, int(lround(lines)));
    } else {
        size.height = screen.height;
        size.width = std::max(screen.width, widthAtFullHeight(sourceWidth, sourceHeight, screen));
    }
    return size;
}

bool parseTarget(const std::string& text, Target& target) {
    for (Target t : {Target::cga, Target::hercules, Target::ega, Target::vga16, Target::vga, Target::svga}) {
        if (text == targetSettings(t).name) {
            target = t;
            return true;
        }
    }
    return false;
}

const TargetSettings& targetSettings(Target target) {
    // The screens of the modes the viewer sets: CGA's 640 x 200 and the
    // Hercules' 720 x 348 in black and white, the EGA's 640 x 350 in 16 of
    // its 64 colours, the VGA's 640 x 480 in 16 and 320 x 200 in 256 DAC
    // colours, super VGA's 640 x 480 in 256. Error diffusion suits
    // photographs, which is what most pictures are.
    auto card = [](const char* name, const char* cardName, FitTarget fit, int bits, bool egaColours) {
        return TargetSettings{name, cardName, fit, screenShape(fit, bits), bits, egaColours, Dither::floydSteinberg};
    };
    static const TargetSettings settings[] = {
        card("cga", "CGA", FitTarget::cga, 1, false),
        card("hercules", "Hercules", FitTarget::hercules, 1, false),
        card("ega", "EGA", FitTarget::ega, 4, true),
        card("vga16", "VGA", FitTarget::vga, 4, false),
        card("vga", "VGA", FitTarget::vga, 8, false),
        card("svga", "super VGA", FitTarget::svga, 8, false),
    };
    return settings[int(target)];
}

bool parsePlace(const std::string& text, Place& place) {
    if (text == "center") {
        place = Place::center;
    } else if (text == "top-left") {
        place = Place::topLeft;
    } else {
        return false;
    }
    return true;
}

Offset placeOnScreen(PictureSize picture, PictureSize screen, Place place) {
    if (place == Place::topLeft) return {};
    return {std::max(0, (screen.width - picture.width) / 2), std::max(0, (screen.height - picture.height) / 2)};
}

bool frameFor(int sourceWidth, int sourceHeight, const FrameRequest& request, Frame& frame, std::string* error) {
    frame = Frame{};
    switch (request.framing) {
    case Framing::original: frame.scaled = {sourceWidth, sourceHeight}; break;
    case Framing::exact: frame.scaled = request.size; break;
    case Framing::inside: frame.scaled = fitSize(sourceWidth, sourceHeight, request.screen); break;
    case Framing::fill: frame.scaled = fillSize(sourceWidth, sourceHeight, request.screen); break;
    }
    // A picture of the screen's own size was made for that screen, with its
    // pixels of the screen's shape: it is taken pixel for pixel.
    const bool onScreen = request.framing == Framing::inside || request.framing == Framing::fill;
    if (onScreen && sourceWidth == request.screen.width && sourceHeight == request.screen.height) {
        frame.scaled = {sourceWidth, sourceHeight};
    }
    frame.kept = frame.scaled;
    if (request.framing == Framing::fill) {
        frame.kept = {std::min(frame.scaled.width, request.screen.width),
                      std::min(frame.scaled.height, request.screen.height)};
        if (request.place == Place::center) {
            frame.left = (frame.scaled.width - frame.kept.width) / 2;
            frame.top = (frame.scaled.height - frame.kept.height) / 2;
        }
        // Scaling a long thin picture to cover the screen would make a
        // side longer than any loader takes; so much would be cut anyway.
        if (frame.scaled.width > MAX_IMAGE_SIDE || frame.scaled.height > MAX_IMAGE_SIDE) {
            if (error) {
                *error = "a " + std::to_string(sourceWidth) + " x " + std::to_string(sourceHeight) +
                         " picture is too long and thin to fill the screen; leave out --crop";
            }
            return false;
        }
    }
    const PictureSize kept = frame.kept;
    if (kept.width > MAX_IMAGE_SIDE || kept.height > MAX_IMAGE_SIDE ||
        uint64_t(kept.width) * uint64_t(kept.height) > MAX_IMAGE_PIXELS) {
        if (error) {
            *error = "the picture would be " + std::to_string(kept.width) + " x " + std::to_string(kept.height) +
                     " pixels; picexe makes at most " + std::to_string(MAX_IMAGE_SIDE) + " on a side and " +
                     std::to_string(MAX_IMAGE_PIXELS) + " pixels in all: give --target, --fit or --resize";
        }
        return false;
    }
    return true;
}
