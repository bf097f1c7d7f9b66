// Scaling a picture to a given size or to the screen of a display adapter.
#pragma once

#include <string>

#include "tools/lib/image_load.h"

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

// Resamples: shrinking averages the source pixels that each new pixel
// covers, enlarging interpolates linearly.
RgbImage resizeImage(const RgbImage& source, int width, int height);
