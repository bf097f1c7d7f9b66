// Palette fades. The palette at level s is every component p of the
// picture's palette lowered to max(p - s, 0), on the 8-bit value, before the
// DAC drops its two low bits; level 0 is the picture's own palette and level
// 255 is black. No timer paces the steps: each upload waits only while the
// display is in vertical retrace.
#include "palette/fade.h"

#include "control/viewer_data.h"
#include "palette/palette_load.h"
#include "platform/platform.h"

namespace {

// Entries the fades write: 1 << bitsPerPixel, as many as the picture's
// pixels can use. Headers outside 0..8 stay inside the DAC's 256 entries: a
// count above 8 bits is held at 256, and a bitsPerPixel below 0 (which the
// mode set refuses before anything could fade) counts as 0, one entry.
uint16_t fadeEntryCount() {
    int16_t bits = pictureHeader().bitsPerPixel;
    if (bits > 8) return PALETTE_ENTRIES;
    if (bits < 0) bits = 0;
    return uint16_t(1u << bits);
}

// FadeBuffer <- the palette at `level`; all 768 bytes, whatever the count.
void setFadeLevel(uint8_t level) {
    const uint8_t* from = picturePalette();
    uint8_t* to = viewer.fadeBuffer;
    for (uint16_t n = PALETTE_ENTRIES * PALETTE_ENTRY_BYTES; n; --n) {
        uint8_t component = *from++;
        *to++ = component > level ? uint8_t(component - level) : 0;
    }
}

// 256 steps from `level` on, moving by `step` (1 or 0xFF) each time.
// The fade-in's first step is level 255, black, as the DAC was loaded; the
// fade-out's last step leaves level 255 in FadeBuffer, all zero.
void fadeSteps(uint8_t level, uint8_t step) {
    uint16_t count = fadeEntryCount();
    uint16_t steps = 256;
    do {
        setFadeLevel(level);
        writeDacEntries(viewer.fadeBuffer, count);
        level = uint8_t(level + step);
    } while (--steps);
}

}  // namespace

const uint8_t* blackFadeBuffer() {
    setFadeLevel(255);
    return viewer.fadeBuffer;
}

void fadeIn() { fadeSteps(255, 0xFF); }

void fadeOut() { fadeSteps(0, 1); }
