// A screen as a monitor shows it: every mode fills a 4:3 tube, so a 320x200
// screen's pixels are taller than wide and a 720x348 one's wider than
// tall. For image viewers that draw each PNG pixel square.
#pragma once

#include "platform/model/video_card.h"

// The width and height of the 4:3 picture of a screen: at least the screen's
// own width and 640, and never fewer lines than the screen has.
void fourByThreeSize(int width, int height, int& outWidth, int& outHeight);

// `screen` resampled to fourByThreeSize, each new pixel the area-weighted
// mean of the screen pixels it covers; square pixels (aspect 1:1).
ScreenImage fourByThreeScreen(const ScreenImage& screen);
