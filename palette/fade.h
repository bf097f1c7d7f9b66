// Fading the VGA DAC from black to the picture's palette and back.
#pragma once

// 256 uploads of the levels 255, 254, ..., 0: from black to the picture's
// colours. Expects FadeBuffer all zero, as it is until the first fade.
void fadeIn();

// 256 uploads of the levels 0, 1, ..., 255: from the picture's colours to
// black. Leaves FadeBuffer all zero.
void fadeOut();
