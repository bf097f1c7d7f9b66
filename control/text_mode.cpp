// The return to text mode.
#include "control/text_mode.h"

#include "adapters/mode_setup.h"
#include "control/viewer_data.h"
#include "platform/platform.h"

enum : uint16_t {
    HERCULES_CONFIG_PORT = 0x3BF,
    HERCULES_TEXT_MODE_CONTROL = 0x20,  // text, blinking on, display off
    TEXT_BLANK_CELL = 0x0720,           // a blank in the normal attribute
    HERCULES_TEXT_WORDS = 0x2000,       // 16 KB of text memory
};

void restoreTextMode() {
    if (viewer.options.keepGraphics != 0) return;
    if (viewer.options.adapter == ADAPTER_HERCULES) {
        outb(HERCULES_CONFIG_PORT, 0x00);  // no graphics, no second page
        program6845(HERCULES_TEXT_MODE_CONTROL, HERCULES_TEXT_CRTC, TEXT_BLANK_CELL, HERCULES_TEXT_WORDS);
        biosSetMode(0x07);
        return;
    }
    biosSetMode(0x03);
}
