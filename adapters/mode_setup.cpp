// Adapter table and mode setup.
//
// Linear adapters get a LineTable of plain offsets in their video segment;
// the six super VGA adapters get a banked one, whose lines start in a bank
// (64 KB, or the size of a smaller VESA window) at an offset in the window at
// 0xA000 and may run past the end of the bank.
#include "adapters/mode_setup.h"

#include "adapters/bios_blocks.h"
#include "adapters/line_walk.h"
#include "adapters/ports.h"
#include "control/viewer_data.h"
#include "palette/palette_load.h"
#include "picture/layout.h"
#include "platform/platform.h"

const uint8_t HERCULES_GRAPHICS_CRTC[CRTC_PARAMETER_COUNT] = {
    0x35, 0x2D, 0x2E, 0x07,  // R0 horizontal total, R1 displayed, R2 sync position, R3 sync width
    0x5B, 0x02, 0x57, 0x57,  // R4 vertical total, R5 adjust, R6 displayed, R7 sync position
    0x02, 0x03, 0x00, 0x00,  // R8 interlace, R9 maximum scan line, R10/R11 cursor start/end
};
const uint8_t HERCULES_TEXT_CRTC[CRTC_PARAMETER_COUNT] = {
    0x61, 0x50, 0x52, 0x0F,
    0x19, 0x06, 0x19, 0x19,
    0x02, 0x0D, 0x0B, 0x0C,
};

namespace {

// The modes drawn through a plain offset per line. Line y starts at
// screenBytesPerLine * (y >> interleave) + 0x2000 * (y & (2^interleave - 1)):
// CGA keeps odd lines 8 KB up, Hercules spreads lines over four 8 KB banks.
struct LinearMode {
    DisplayGeometry geometry;
    uint8_t biosMode;    // 0: Hercules, which the BIOS cannot set
    uint8_t interleave;  // log2 of the 8 KB banks the lines are spread over
};

enum : uint8_t { MODE_CGA, MODE_EGA, MODE_VGA_16, MODE_VGA_256, MODE_HERCULES };

// The text modes the viewer leaves behind.
enum : uint16_t {
    MODE_COLOUR_TEXT = 0x03,            // BIOS mode 3, 80 x 25
    MODE_HERCULES_TEXT = 0x07,          // BIOS mode 7, after the 6845 text load
    HERCULES_TEXT_MODE_CONTROL = 0x20,  // text, blinking on, display off
    TEXT_BLANK_CELL = 0x0720,           // a blank in the normal attribute
    HERCULES_TEXT_WORDS = 0x2000,       // 16 KB of text memory
};

const LinearMode LINEAR_MODES[] = {
    //  width lines bytes segment       BIOS  interleave
    {{640, 200, 80, SEGMENT_CGA}, 0x06, 1},   // CGA 2 colours
    {{640, 350, 80, SEGMENT_VGA}, 0x10, 0},   // EGA 16 colours, planar
    {{640, 480, 80, SEGMENT_VGA}, 0x12, 0},   // VGA 16 colours, planar
    {{320, 200, 320, SEGMENT_VGA}, 0x13, 0},  // VGA 256 colours
    {{720, 348, 90, SEGMENT_MONO}, 0x00, 2},  // Hercules monochrome
};

// Every super VGA adapter: 640 x 480, one byte a pixel, through the window.
const DisplayGeometry SUPER_VGA_GEOMETRY = {640, 480, 640, SEGMENT_VGA};

void buildOffsetTable(const LinearMode& mode) {
    LineTable& table = viewer.lineTable;
    table.bytesPerLine = mode.geometry.screenBytesPerLine;
    table.lines = mode.geometry.screenLines;
    table.offsetMask = 0xFFFF;
    table.interleave = mode.interleave;
    table.bankShift = 16;
    // The bound of no line: linear memory has no bank end.
    table.crossBound = 0xFFFF;
}

// Sets a BIOS mode and reads it back. A BIOS that lacks the mode keeps the
// old one (a Tandy or an MCGA asked for a planar mode, an EGA on a 200-line
// monitor asked for mode 10h, a chipset BIOS that refuses its 640x480
// mode): the screen goes back to text mode, and false.
bool setBiosMode(uint8_t biosMode) {
    biosSetMode(biosMode);
    if (biosGetMode() == biosMode) return true;
    setTextMode();
    return false;
}

bool setLinearMode(const LinearMode& mode) {
    viewer.geometry = mode.geometry;
    if (!mode.biosMode) {
        outb(PORT_HERCULES_CONFIG, HERCULES_CONFIG_GRAPHICS);
        // Graphics on page 0, the 32 KB of page 0 cleared.
        program6845(0x02, HERCULES_GRAPHICS_CRTC, 0x0000, 0x4000);
    } else {
        if (!setBiosMode(mode.biosMode)) return false;
        if (mode.biosMode == 0x13) loadDac();
        // 1-bit pictures (all CGA ones among them) keep the mode's colours.
        else if (pictureHeader().bitsPerPixel != 1) loadSixteenColours();
    }
    buildOffsetTable(mode);
    return true;
}

// Mode 0x0101 through the VESA BIOS Extension. False when the extension
// does not answer, and with text mode set again when it fails to set the
// mode.
bool setVesaMode() {
    if (vbeControllerInfo(viewer.vbeInfo) != VBE_SUCCESS) return false;
    if (vbeSetMode(VBE_MODE_640X480X256) != VBE_SUCCESS) {
        setTextMode();
        return false;
    }
    loadDac();
    const uint8_t* info = viewer.vbeModeInfo;
    vbeModeInfo(VBE_MODE_640X480X256, viewer.vbeModeInfo);
    // Banks are the largest power of two of KB that the window holds, at
    // most the 64 KB that segment 0xA000 reaches (a WinSize of 0 says
    // nothing: 64 KB); the window moves by one bank at a time.
    uint16_t windowKb = blockWord(info, VBE_MODE_WIN_SIZE);
    uint16_t bankKb = 64;
    if (windowKb)
        while (bankKb > windowKb) bankKb >>= 1;
    viewer.bankBelow = uint16_t(-(bankKb << 10));
    viewer.granularityShift = windowShift(bankKb, blockWord(info, VBE_MODE_WIN_GRANULARITY));
    // Kept apart from the block, whose area the fades take over.
    viewer.vbeWindowFunction = {blockWord(info, VBE_MODE_WIN_FUNCTION), blockWord(info, VBE_MODE_WIN_FUNCTION + 2)};
    // The screen has 480 lines. A block that reports no lines, or more than
    // that, gets the 480 lines of the mode's own definition; one that
    // reports fewer leaves the lines below them at offset 0 of bank 0.
    uint16_t lines = blockWord(info, VBE_MODE_Y_RESOLUTION);
    if (uint16_t(lines - 1) >= LINE_TABLE_ENTRIES) lines = LINE_TABLE_ENTRIES;
    buildBankedTable(blockWord(info, VBE_MODE_BYTES_PER_LINE), lines);
    viewer.geometry = SUPER_VGA_GEOMETRY;
    return true;
}

}  // namespace

uint16_t windowShift(uint16_t windowSizeKb, uint16_t granularityKb) {
    // No granularity at all cannot be divided by: it counts as a window
    // moved in 64 KB steps.
    if (!granularityKb) return 0;
    uint16_t quotient = uint16_t(windowSizeKb / granularityKb);
    for (uint16_t shift = 6; shift; --shift)
        if (quotient == (1u << shift)) return shift;
    return 0;
}

void buildBankedTable(uint16_t bytesPerLine, uint16_t lines) {
    // In offsets raised by bankBelow, where a bank's last byte is at offset
    // 0xFFFF, a line may cross its bank's end when it starts at 0xFFFE -
    // bytesPerLine or later. Lines are drawn 640 bytes
    // wide, so a scan line reported shorter than that is held to 640 for
    // this bound, and one of 0xFFFF (whose bound would wrap round) to
    // 0xFFFE: every line that can reach the bank's end is then drawn by the
    // crossing variants.
    uint16_t reach = bytesPerLine;
    if (reach < SUPER_VGA_GEOMETRY.screenBytesPerLine) reach = SUPER_VGA_GEOMETRY.screenBytesPerLine;
    if (reach > 0xFFFE) reach = 0xFFFE;
    uint16_t crossBound = uint16_t(0xFFFE - reach);

    // Banks of 0x10000 - bankBelow bytes, a power of two: the address's
    // bits below it are the offset, the ones above the bank. The bound is
    // one of offsets raised by bankBelow, as the crossing variants address
    // the bank (its last byte at 0xFFFF): lowered here to the window's own.
    uint16_t below = viewer.bankBelow;
    uint16_t mask = uint16_t(~below);
    uint8_t shift = 16;
    for (uint16_t m = mask; shift && !(m & 0x8000); m = uint16_t(m << 1)) --shift;
    LineTable& table = viewer.lineTable;
    table.bytesPerLine = bytesPerLine;
    table.lines = lines;
    table.crossBound = crossBound > below ? uint16_t(crossBound - below) : 0;
    table.offsetMask = mask;
    table.interleave = 0;
    table.bankShift = shift;
    viewer.currentBank = NO_BANK;
}

BankedLine lineStart(uint16_t y) {
    LineWalk walk;
    while (walk.y != y) walk.next();
    return walk.start();
}

void program6845(uint8_t modeControl, const uint8_t* parameters, uint16_t fillWord, uint16_t fillCount) {
    outb(PORT_HERCULES_MODE, modeControl);  // display off while reprogrammed
    disableInterrupts();
    for (uint8_t r = 0; r < CRTC_PARAMETER_COUNT; ++r) {
        outb(PORT_MONO_CRTC_INDEX, r);
        outb(PORT_MONO_CRTC_DATA, parameters[r]);
    }
    farFill16(SEGMENT_MONO, 0, fillWord, fillCount);
    outb(PORT_HERCULES_MODE, uint8_t(modeControl + HERCULES_MODE_VIDEO_ON));
    enableInterrupts();
}

// The text mode each adapter goes back to: 80 x 25 colour, or on the
// Hercules card its own 6845 text load, then BIOS mode 7.
void setTextMode() {
    if (viewer.options.adapter == ADAPTER_HERCULES) {
        outb(PORT_HERCULES_CONFIG, 0x00);  // no graphics, no second page
        program6845(HERCULES_TEXT_MODE_CONTROL, HERCULES_TEXT_CRTC, TEXT_BLANK_CELL, HERCULES_TEXT_WORDS);
        biosSetMode(MODE_HERCULES_TEXT);
        return;
    }
    biosSetMode(MODE_COLOUR_TEXT);
}

bool setDisplayMode() {
    const int16_t bits = pictureHeader().bitsPerPixel;
    const AdapterId adapter = viewer.options.adapter;

    // A bitsPerPixel of 0 or below describes no kind of picture: every
    // adapter refuses it, before anything is touched.
    if (bits <= 0) return false;

    uint8_t mode;
    if (adapter == ADAPTER_CGA) {
        if (bits != 1) return false;
        mode = MODE_CGA;
    } else if (adapter == ADAPTER_EGA) {
        if (bits > 4) return false;
        mode = MODE_EGA;
    } else if (adapter == ADAPTER_VGA) {
        mode = bits > 4 ? MODE_VGA_256 : MODE_VGA_16;
    } else if (adapter == ADAPTER_HERCULES) {
        if (bits != 1) return false;
        mode = MODE_HERCULES;
    } else if (adapter == ADAPTER_VESA) {
        return setVesaMode();
    } else if (isSuperVga(adapter)) {
        // Paradise, ATI, Trident, Tseng, Oak: the AdapterId is the BIOS mode.
        if (!setBiosMode(uint8_t(adapter))) return false;
        if (adapter == ADAPTER_ATI) viewer.atiExtendedPort = farRead16(SEGMENT_VIDEO_ROM, ROM_ATI_EXTENDED_PORT);
        loadDac();
        viewer.geometry = SUPER_VGA_GEOMETRY;
        buildBankedTable(SUPER_VGA_GEOMETRY.screenWidth, SUPER_VGA_GEOMETRY.screenLines);
        return true;
    } else {
        return false;
    }
    return setLinearMode(LINEAR_MODES[mode]);
}
