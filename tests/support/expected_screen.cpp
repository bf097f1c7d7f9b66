// The expected screen of a drawn picture, from first principles:
//   CGA 640x200: lit pixels white, others black.
//   Hercules 720x348: lit pixels 0xAAAAAA, others black.
//   EGA 640x350 / VGA 640x480, 16 colours: 1-bit pictures in the mode's
//     default colours 0 (black) and 15 (white); 2-4 planes: pixel value v
//     (planes the picture lacks stay 0) in palette entry v's colour, graded
//     to EGA gun levels on the EGA, through the 6-bit DAC on the VGA.
//   VGA 320x200 and super VGA 640x480, 256 colours: entry v through the DAC.
// The picture stands in the top left corner, cut at the screen's edges; the
// rest of the screen shows pixel value 0, as the mode set cleared it.
#include "tests/support/expected_screen.h"

#include <stdio.h>

#include <algorithm>

uint8_t dacLevel(uint8_t sixBits) { return uint8_t((sixBits << 2) | (sixBits >> 4)); }

uint8_t egaLevel(uint8_t component) {
    if (component <= 0x33) return 0x00;
    if (component <= 0x77) return 0x55;
    if (component <= 0xBB) return 0xAA;
    return 0xFF;
}

namespace {

uint32_t rgb(uint8_t r, uint8_t g, uint8_t b) { return (uint32_t(r) << 16) | (uint32_t(g) << 8) | b; }

uint32_t dacColour(const PictureSpec& spec, int index) {
    const uint8_t* e = spec.palette.data() + 3 * index;
    return rgb(dacLevel(e[0] >> 2), dacLevel(e[1] >> 2), dacLevel(e[2] >> 2));
}

uint32_t egaColour(const PictureSpec& spec, int index) {
    const uint8_t* e = spec.palette.data() + 3 * index;
    return rgb(egaLevel(e[0]), egaLevel(e[1]), egaLevel(e[2]));
}

}  // namespace

bool expectedScreen(const PictureSpec& spec, AdapterId adapter, ScreenImage& screen) {
    int bits = spec.bitsPerPixel;
    bool oneBit = bits == 1;
    bool byteWide = bits > 4;
    enum { CGA, HERCULES, EGA, VGA16, VGA256, SVGA } display;
    switch (adapter) {
    case ADAPTER_CGA: if (!oneBit) return false; display = CGA; break;
    case ADAPTER_HERCULES: if (!oneBit) return false; display = HERCULES; break;
    case ADAPTER_EGA: if (byteWide) return false; display = EGA; break;
    case ADAPTER_VGA: display = byteWide ? VGA256 : VGA16; break;
    default:
        if (!isSuperVga(adapter)) return false;
        display = SVGA;
        break;
    }
    static const int kWidth[] = {640, 720, 640, 640, 320, 640};
    static const int kHeight[] = {200, 348, 350, 480, 200, 480};
    screen = ScreenImage{};
    screen.width = kWidth[display];
    screen.height = kHeight[display];
    screen.graphics = true;

    // The colour of each pixel value the screen can hold.
    uint32_t colour[256];
    for (int v = 0; v < 256; ++v) {
        switch (display) {
        case CGA: colour[v] = v ? 0xFFFFFF : 0; break;
        case HERCULES: colour[v] = v ? 0xAAAAAA : 0; break;
        case EGA: colour[v] = oneBit ? (v ? 0xFFFFFF : 0) : egaColour(spec, v & 15); break;
        case VGA16: colour[v] = oneBit ? (v ? 0xFFFFFF : 0) : dacColour(spec, v & 15); break;
        default: colour[v] = dacColour(spec, v); break;
        }
    }

    // Pixels the picture's lines really hold: a 1-bit or byte-wide line is
    // bytesPerLine bytes, whatever the width says.
    int bytesPerLine = headerBytesPerLine(spec);
    int columns = spec.width;
    if (oneBit) columns = std::min(columns, 8 * std::max(0, bytesPerLine));
    if (byteWide) columns = std::min(columns, std::max(0, bytesPerLine));
    columns = std::min(columns, screen.width);
    int rows = std::min(spec.height, screen.height);
    int planeMask = (bits >= 2 && bits <= 4) ? (1 << bits) - 1 : 0xFF;

    screen.pixels.assign(size_t(screen.width) * screen.height, colour[0]);
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < columns; ++x) {
            int v = spec.pixels[size_t(y) * spec.width + x] & planeMask;
            if (oneBit) v = v & 1;
            screen.pixels[size_t(y) * screen.width + x] = colour[v];
        }
    }
    return true;
}

std::string screenDifference(const ScreenImage& expected, const ScreenImage& actual) {
    char text[160];
    if (expected.width != actual.width || expected.height != actual.height) {
        snprintf(text, sizeof text, "size %dx%d, expected %dx%d", actual.width, actual.height, expected.width,
                 expected.height);
        return text;
    }
    if (actual.pixels.size() != expected.pixels.size()) return "pixel count differs from the size";
    for (size_t i = 0; i < expected.pixels.size(); ++i) {
        if (expected.pixels[i] != actual.pixels[i]) {
            size_t differing = 0;
            for (size_t j = i; j < expected.pixels.size(); ++j) differing += expected.pixels[j] != actual.pixels[j];
            snprintf(text, sizeof text, "first difference at (%d, %d): 0x%06X, expected 0x%06X; %zu pixels differ",
                     int(i % expected.width), int(i / expected.width), actual.pixels[i], expected.pixels[i],
                     differing);
            return text;
        }
    }
    return "";
}
