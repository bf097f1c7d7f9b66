// The screens a picture is made for and the arithmetic of fitting a picture
// to one: sizes from the command line, the display adapters' screens and
// pixel shapes, the targets of `picexe make --target`, and where on the
// screen the picture goes. No pixels are touched here.
#pragma once

#include <string>

#include "tools/lib/quantize.h"
#include "tools/lib/rgb_image.h"

struct PictureSize {
    int width = 0;
    int height = 0;
};

// "WxH" (also "W*H"), each side 1 to MAX_IMAGE_SIDE and at most
// MAX_IMAGE_PIXELS in all. False with a message otherwise.
bool parsePictureSize(const std::string& text, PictureSize& size, std::string* error);

// The screens that --fit knows. VGA depends on the colours: its 16-colour
// mode is 640 x 480, its 256-colour mode 320 x 200.
enum class FitTarget { cga, hercules, ega, vga, svga };
bool parseFitTarget(const std::string& text, FitTarget& target);

struct ScreenShape {
    int width;          // pixels
    int height;         // lines
    int aspectX;        // one pixel is aspectX wide to aspectY high on a
    int aspectY;        // 4:3 monitor
};
ScreenShape screenShape(FitTarget target, int bitsPerPixel);

// The largest size that fits the screen and shows a picture of square pixels
// (sourceWidth x sourceHeight) with its own proportions on that screen's
// pixels. On CGA, whose pixels are 12 high to 5 wide, a 640 x 480 photograph
// fills the whole 640 x 200 screen, and a square one becomes 480 x 200.
PictureSize fitSize(int sourceWidth, int sourceHeight, const ScreenShape& screen);
// The smallest size that covers the whole screen with the picture's own
// proportions on that screen's pixels: what --crop scales to before it cuts
// the overflow.
PictureSize fillSize(int sourceWidth, int sourceHeight, const ScreenShape& screen);

// The cards of --target, each with its screen, depth, kind of palette and
// dither.
enum class Target { cga, hercules, ega, vga16, vga, svga };
bool parseTarget(const std::string& text, Target& target);

struct TargetSettings {
    const char* name;  // as --target spells it
    const char* card;  // as messages name the card
    FitTarget fit;     // the card's screen as --fit names it
    ScreenShape screen;  // screenShape(fit, bitsPerPixel)
    int bitsPerPixel;
    bool egaColours;  // the EGA's 64 colours rather than the DAC's
    Dither dither;
};
const TargetSettings& targetSettings(Target target);

// Where a picture smaller than its screen goes; with --crop, which part of
// a larger one is kept.
enum class Place { center, topLeft };
bool parsePlace(const std::string& text, Place& place);

// How the loader is to size the source.
enum class Framing {
    original,  // as it is
    exact,     // scaled to `size`, proportions not kept (--resize)
    inside,    // scaled to fit inside `screen` (--fit, --target)
    fill,      // scaled to cover `screen`, the overflow cut (--crop)
};
struct FrameRequest {
    Framing framing = Framing::original;
    PictureSize size;     // for exact
    ScreenShape screen{};  // for inside and fill
    Place place = Place::topLeft;
};

// The whole source is scaled to `scaled`; the part of that from (left, top)
// of size `kept` is the picture.
struct Frame {
    PictureSize scaled;
    int left = 0;
    int top = 0;
    PictureSize kept;
};

// The frame for a source of sourceWidth x sourceHeight (as it is shown,
// after its orientation is applied). A source of the screen's own size is
// taken as it is, its pixels of the screen's shape. False with a message when what would
// be kept is beyond MAX_IMAGE_SIDE or MAX_IMAGE_PIXELS.
bool frameFor(int sourceWidth, int sourceHeight, const FrameRequest& request, Frame& frame, std::string* error);

// Where a picture of `picture` size goes on a screen of `screen` size.
struct Offset {
    int left = 0;
    int top = 0;
};
Offset placeOnScreen(PictureSize picture, PictureSize screen, Place place);
