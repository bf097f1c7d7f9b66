// Palette loading for the 256-colour and 16-colour modes.
#include "palette/palette_load.h"

#include "adapters/ports.h"
#include "control/viewer_data.h"
#include "palette/fade.h"
#include "platform/platform.h"

namespace {

// The VGA loads show black while a fade-in is to come, so that the picture
// is drawn unseen.
const uint8_t* colourSource() { return viewer.options.fade ? blackFadeBuffer() : picturePalette(); }

}  // namespace

void writeDacEntries(const uint8_t* source, uint16_t count) {
    // Only the status wait runs with interrupts off; it ends at the first
    // read outside vertical retrace, without waiting for the next one. A
    // card that does not decode the status port (a VGA mode forced on a
    // monochrome card) reads all ones there for ever: after 65,535 reads,
    // far longer than any retrace lasts, the upload goes ahead regardless.
    disableInterrupts();
    uint16_t status = PORT_MONO_STATUS;
    if (inb(PORT_MISC_OUTPUT_READ) & MISC_COLOUR_ADDRESSES) status = PORT_COLOUR_STATUS;
    for (uint16_t polls = 0xFFFF; polls && (inb(status) & STATUS_VERTICAL_RETRACE); --polls) {
    }
    enableInterrupts();

    outb(PORT_PEL_MASK, 0xFF);
    for (uint16_t index = 0; index < count; ++index) {
        outb(PORT_DAC_WRITE_INDEX, uint8_t(index));
        outb(PORT_DAC_DATA, uint8_t(source[0] >> 2));
        outb(PORT_DAC_DATA, uint8_t(source[1] >> 2));
        outb(PORT_DAC_DATA, uint8_t(source[2] >> 2));
        source += PALETTE_ENTRY_BYTES;
    }
    trace(TRACE_DAC_UPLOADED);
}

void loadDac() { writeDacEntries(colourSource(), PALETTE_ENTRIES); }

uint8_t egaColourCode(const uint8_t* entry) {
    // Red, green, blue: the two-thirds bit is 4, 2, 1 and the one-third bit
    // three places above it. Each component is graded on its own.
    uint8_t code = 0;
    for (uint8_t twoThirds = 4; twoThirds; twoThirds >>= 1) {
        uint8_t component = *entry++;
        if (component > 0xBB) code |= twoThirds | uint8_t(twoThirds << 3);
        else if (component > 0x77) code |= twoThirds;
        else if (component > 0x33) code |= uint8_t(twoThirds << 3);
    }
    return code;
}

void loadSixteenColours() {
    if (viewer.options.adapter == ADAPTER_VGA) {
        const uint8_t* entry = colourSource();
        for (uint8_t n = 0; n < 16; ++n, entry += PALETTE_ENTRY_BYTES)
            biosSetDacRegister(n, uint8_t(entry[0] >> 2), uint8_t(entry[1] >> 2), uint8_t(entry[2] >> 2));
        // Pixel value n shows DAC register n.
        for (uint8_t n = 0; n < 16; ++n) biosSetPaletteRegister(n, n);
        return;
    }
    const uint8_t* entry = picturePalette();
    for (uint8_t n = 0; n < 16; ++n, entry += PALETTE_ENTRY_BYTES) biosSetPaletteRegister(n, egaColourCode(entry));
}
