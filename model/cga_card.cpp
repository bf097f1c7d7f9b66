// The CGA model. Register meanings:
//   3D4h/3D5h  6845 index and data (3D0h-3D7h: even ports index, odd ports data)
//   3D8h (W)   mode control: bit 0 80-column text, bit 1 graphics, bit 2 black and
//              white, bit 3 video enable, bit 4 640-pixel graphics, bit 5 blink
//   3D9h (W)   colour select: bits 0-3 background (320) or foreground (640) colour,
//              bit 4 intensity of the 320 palette, bit 5 palette 1 (cyan, magenta, white)
//   3DAh (R)   status: bit 0 display inactive, bit 3 vertical retrace
// Memory: 16 KB at B8000h, decoded again at BC000h (the card ignores address bit 14).
// A0000-AFFFF is not the card's: nothing answers there, or the machine's RAM.
#include "model/cga_card.h"

#include "model/machine.h"

namespace {

// The 14.318 MHz master clock; a character clock is 8 dots in the 80-column
// text mode and 16 dots otherwise. With the BIOS values that makes a line of
// 912 dots (15.7 kHz) and a frame of 262 lines (about 60 Hz).
const uint32_t CGA_DOT_CLOCK_HZ = 14318180;

// 6845 values R0-R11 of the BIOS parameter tables.
//                                R0    R1    R2    R3    R4    R5    R6    R7    R8    R9    R10   R11
const uint8_t TEXT40_CRTC[12] = {0x38, 0x28, 0x2D, 0x0A, 0x1F, 0x06, 0x19, 0x1C, 0x02, 0x07, 0x06, 0x07};
const uint8_t TEXT80_CRTC[12] = {0x71, 0x50, 0x5A, 0x0A, 0x1F, 0x06, 0x19, 0x1C, 0x02, 0x07, 0x06, 0x07};
const uint8_t GRAPHICS_CRTC[12] = {0x38, 0x28, 0x2D, 0x0A, 0x7F, 0x06, 0x64, 0x70, 0x02, 0x01, 0x06, 0x07};

struct CgaMode {
    const uint8_t* crtc;
    uint8_t modeControl;   // 3D8h
    uint8_t colourSelect;  // 3D9h
    uint16_t columns;
    uint16_t pageBytes;
    bool graphics;
};
//                     CRTC           3D8   3D9  columns page   graphics
const CgaMode MODES[7] = {
    {TEXT40_CRTC,   0x2C, 0x30, 40, 0x0800, false},  // 0: 40x25 text, black and white
    {TEXT40_CRTC,   0x28, 0x30, 40, 0x0800, false},  // 1: 40x25 text
    {TEXT80_CRTC,   0x2D, 0x30, 80, 0x1000, false},  // 2: 80x25 text, black and white
    {TEXT80_CRTC,   0x29, 0x30, 80, 0x1000, false},  // 3: 80x25 text
    {GRAPHICS_CRTC, 0x2A, 0x30, 40, 0x4000, true},   // 4: 320x200, 4 colours
    {GRAPHICS_CRTC, 0x2E, 0x30, 40, 0x4000, true},   // 5: 320x200, 4 colours, black and white
    {GRAPHICS_CRTC, 0x1E, 0x3F, 80, 0x4000, true},   // 6: 640x200, 2 colours
};

// The 16 RGBI colours as the CGA monitor shows them (colour 6 is brown).
const uint32_t RGBI[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// Offset in the 16 KB of graphics line y: even lines in the first 8 KB,
// odd lines in the second.
uint32_t graphicsLineOffset(int y) { return (y & 1) * 0x2000 + (y / 2) * 80; }

}  // namespace

CgaCard::CgaCard(const CardConfig& config) : a000_(config.kind == CardKind::Tandy || !config.unmappedA000Floats) {
    int start = config.startMode < 0 ? 3 : config.startMode;
    if (!setMode(uint8_t(start), true)) {
        // A mode the CGA cannot show (a BIOS data area that says 7, as on a
        // machine with a monochrome screen as well): the card itself is in
        // 80-column text and the BIOS reports the odd mode.
        setMode(3, true);
        mode_ = start;
    }
}

void CgaCard::attach(Machine& machine) {
    VideoCard::attach(machine);
    writeBiosData();
}

uint8_t CgaCard::statusAt(uint64_t cycles) const {
    uint32_t dotsPerCharacter = (modeControl_ & 0x01) ? 8 : 16;
    Mc6845::Beam beam = crtc_.beamAt(cycles, CGA_DOT_CLOCK_HZ, dotsPerCharacter, TEXT80_CRTC);
    uint8_t status = 0xF0;  // unused bits read high
    if (!beam.horizontalDisplay || !beam.verticalDisplay) status |= 0x01;
    if (beam.verticalSync) status |= 0x08;
    return status;
}

uint8_t CgaCard::portRead(uint16_t port) {
    if (port >= 0x3D0 && port <= 0x3D7) return (port & 1) ? crtc_.readData() : 0xFF;
    if (port == 0x3DA) return statusAt(cardClockNow(machine_));
    return 0xFF;
}

void CgaCard::portWrite(uint16_t port, uint8_t value) {
    if (port >= 0x3D0 && port <= 0x3D7) {
        if (port & 1) crtc_.writeData(value);
        else crtc_.writeIndex(value);
    } else if (port == 0x3D8) {
        modeControl_ = value & 0x3F;
    } else if (port == 0x3D9) {
        colourSelect_ = value & 0x3F;
    }
}

uint8_t CgaCard::memoryRead(uint32_t linear) {
    if (linear < 0xB0000) return a000_.read(linear);
    if (linear < MEMORY_START || linear >= 0xC0000) return 0xFF;
    return memory_[(linear - MEMORY_START) % MEMORY_BYTES];
}

void CgaCard::memoryWrite(uint32_t linear, uint8_t value) {
    if (linear < 0xB0000) {
        a000_.write(linear, value);
        return;
    }
    if (linear < MEMORY_START || linear >= 0xC0000) return;
    memory_[(linear - MEMORY_START) % MEMORY_BYTES] = value;
}

bool CgaCard::setMode(uint8_t mode, bool clear) {
    if (mode >= 7) return false;
    const CgaMode& m = MODES[mode];
    modeControl_ = m.modeControl & ~0x08;  // display off while reprogramming
    crtc_.load(m.crtc, 12);
    if (clear) {
        for (uint32_t i = 0; i < MEMORY_BYTES; i += 2) {
            memory_[i] = m.graphics ? 0x00 : 0x20;
            memory_[i + 1] = m.graphics ? 0x00 : 0x07;
        }
    }
    modeControl_ = m.modeControl;
    colourSelect_ = m.colourSelect;
    mode_ = mode;
    return true;
}

void CgaCard::writeBiosData() const {
    const CgaMode& m = MODES[mode_ >= 0 && mode_ < 7 ? mode_ : 3];
    VideoBiosData data{uint8_t(mode_), m.columns, m.pageBytes, 0x3D4, modeControl_, colourSelect_,
                       uint8_t(mode_ == 7 ? 0x30 : 0x20)};
    writeVideoBiosData(machine_, data);
}

void CgaCard::videoBios(Registers& r) {
    switch (r.ah()) {
    case 0x00:
        // Bit 7 of AL keeps the memory as it is; a mode the card does not
        // have leaves the old one in force.
        if (setMode(r.al() & 0x7F, (r.al() & 0x80) == 0)) writeBiosData();
        break;
    case 0x0F: {
        const CgaMode& m = MODES[mode_ >= 0 && mode_ < 7 ? mode_ : 3];
        r.setAl(uint8_t(mode_));
        r.setAh(uint8_t(mode_ == 7 ? 80 : m.columns));
        r.setBh(0);
        break;
    }
    default:
        // AX=1000h (no palette registers), AX=1B00h, AH=12h and the rest are
        // not known to the CGA BIOS: the registers stay as they were.
        break;
    }
}

ScreenImage CgaCard::screen() const {
    ScreenImage image;
    image.mode = mode_;
    if (!(modeControl_ & 0x02)) return image;  // text
    image.graphics = true;
    image.height = 200;
    bool enabled = (modeControl_ & 0x08) != 0;
    if (modeControl_ & 0x10) {
        // 640x200: set bits in the colour of 3D9h bits 0-3, clear bits black.
        // On a 4:3 screen one pixel is 200*4 : 640*3 = 5:12 (width:height).
        image.width = 640;
        image.aspectX = 5;
        image.aspectY = 12;
        image.pixels.assign(640 * 200, 0x000000);
        if (!enabled) return image;
        uint32_t lit = RGBI[colourSelect_ & 0x0F];
        for (int y = 0; y < 200; ++y) {
            const uint8_t* line = memory_ + graphicsLineOffset(y);
            for (int x = 0; x < 640; ++x) {
                if (line[x / 8] & (0x80 >> (x % 8))) image.pixels[y * 640 + x] = lit;
            }
        }
        return image;
    }
    // 320x200, two bits a pixel, the leftmost pixel in bits 7-6. Colour 0 is
    // the background of 3D9h bits 0-3; 1-3 come from palette 0 (green, red,
    // brown), palette 1 (cyan, magenta, white) or, with the black and white
    // bit, cyan, red, white; bit 4 brightens them. One pixel is 5:6.
    image.width = 320;
    image.aspectX = 5;
    image.aspectY = 6;
    image.pixels.assign(320 * 200, 0x000000);
    if (!enabled) return image;
    uint8_t intensity = (colourSelect_ & 0x10) ? 8 : 0;
    uint8_t colours[4] = {uint8_t(colourSelect_ & 0x0F), 2, 4, 6};
    if (modeControl_ & 0x04) {
        colours[1] = 3; colours[2] = 4; colours[3] = 7;
    } else if (colourSelect_ & 0x20) {
        colours[1] = 3; colours[2] = 5; colours[3] = 7;
    }
    for (int i = 1; i < 4; ++i) colours[i] |= intensity;
    for (int y = 0; y < 200; ++y) {
        const uint8_t* line = memory_ + graphicsLineOffset(y);
        for (int x = 0; x < 320; ++x) {
            int value = (line[x / 4] >> (6 - 2 * (x % 4))) & 3;
            image.pixels[y * 320 + x] = RGBI[colours[value]];
        }
    }
    return image;
}

std::unique_ptr<VideoCard> makeCgaCard(const CardConfig& config) {
    return std::make_unique<CgaCard>(config);
}
