// The picture drawing loop: every line of the picture that the screen has
// room for, from the top, through the LineTable.
#pragma once

#include <stdint.h>

// Draws the picture from PictureData into video memory. Needs a successful
// setDisplayMode. Lines of the picture below the screen's last line, and
// right of its edge, are never written.
void drawPicture();

