// The built-in picture: a landscape that picexe draws itself, so that the
// project needs no image file to show what it does.
#pragma once

#include "model/video_card.h"

// A width x height true-colour picture (0xRRGGBB, square pixels).
ScreenImage sampleImage(int width = 640, int height = 480);
