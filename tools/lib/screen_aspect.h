// A screen as a monitor shows it: every mode fills a 4:3 tube, so a 320x200
// screen's pixels are taller than wide and a 720x348 one's wider than
// tall. For image viewers that draw each PNG pixel square.
#pragma once

#include "model/video_card.h"

// The width and height of the 4:3 picture of a screen: at least the screen's
// own width and 640, and never fewer lines than the screen has.
void fourByThreeSize(int width, int height, int& outWidth, int& outHeight);

// `screen` scaled to fourByThreeSize with square pixels (aspect 1:1), each
// new pixel one of the screen's: a screen line becomes whole rows (2 or 3
// of a 200-line screen), never a blend of two lines.
ScreenImage fourByThreeScreen(const ScreenImage& screen);
