// The Hercules model. Register meanings:
//   3B4h/3B5h  6845 index and data (3B0h-3B7h: even ports index, odd ports data)
//   3B8h (W)   mode control: bit 1 graphics, bit 3 video enable, bit 5 blink,
//              bit 7 display page 1 (B800h)
//   3BAh (R)   status: bit 0 horizontal retrace, bits 4-6 card ID (111b), bit 7
//              vertical sync, low during the 16 retrace lines of a frame
//   3BFh (W)   configuration switch: bit 0 allows graphics (3B8h bit 1), bit 1
//              allows page 1 and maps B800h-BFFFh
// The switch only guards setting the two bits: a 3B8h write sets bit 1 only
// while 3BFh bit 0 is set and bit 7 only while 3BFh bit 1 is set; clearing them
// always works. With 3BFh bit 1 clear the card answers at B000h-B7FFh only.
#include "model/hercules_card.h"

#include "model/machine.h"

namespace {

// The 16.257 MHz dot clock; a character is 9 dots in text and 16 dots in
// graphics. The text table below, like the one a program writes for
// graphics, gives 370 scan lines of about 880 dots: a frame of about 50 Hz.
const uint32_t HERCULES_DOT_CLOCK_HZ = 16257000;

// 6845 values R0-R11.
//                                R0    R1    R2    R3    R4    R5    R6    R7    R8    R9    R10   R11
const uint8_t TEXT_CRTC[12] =     {0x61, 0x50, 0x52, 0x0F, 0x19, 0x06, 0x19, 0x19, 0x02, 0x0D, 0x0B, 0x0C};

const uint8_t MODE_TEXT = 0x28;    // text, video on, blink
const uint8_t STATUS_ID = 0x70;    // bits 4-6 of 3BAh

const uint32_t LIT = 0xAAAAAA;     // a lit pixel on the monochrome monitor

}  // namespace

HerculesCard::HerculesCard(const CardConfig& config)
    : noStatus_(config.herculesNoStatus), a000_(!config.unmappedA000Floats) {
    setTextMode();
    if (config.startMode >= 0) mode_ = config.startMode;
}

void HerculesCard::attach(Machine& machine) {
    VideoCard::attach(machine);
    writeBiosData();
}

uint8_t HerculesCard::statusAt(uint64_t cycles) const {
    bool graphics = (modeControl_ & 0x02) != 0;
    Mc6845::Beam beam = crtc_.beamAt(cycles, HERCULES_DOT_CLOCK_HZ, graphics ? 16 : 9, TEXT_CRTC);
    uint8_t status = STATUS_ID;
    if (!beam.horizontalDisplay) status |= 0x01;
    // A card without the status bit keeps bit 7 low, as a monochrome card does
    // whose 3BAh bit 7 is not wired.
    if (!noStatus_ && !beam.verticalSync) status |= 0x80;
    return status;
}

uint8_t HerculesCard::portRead(uint16_t port) {
    if (port >= 0x3B0 && port <= 0x3B7) return (port & 1) ? crtc_.readData() : 0xFF;
    if (port == 0x3BA) return statusAt(cardClockNow(machine_));
    return 0xFF;  // 3B8h and 3BFh are write-only
}

void HerculesCard::portWrite(uint16_t port, uint8_t value) {
    if (port >= 0x3B0 && port <= 0x3B7) {
        if (port & 1) crtc_.writeData(value);
        else crtc_.writeIndex(value);
    } else if (port == 0x3B8) {
        uint8_t next = value & ~0x82;
        if ((value & 0x02) && ((modeControl_ & 0x02) || (configSwitch_ & 0x01))) next |= 0x02;
        if ((value & 0x80) && ((modeControl_ & 0x80) || (configSwitch_ & 0x02))) next |= 0x80;
        modeControl_ = next;
    } else if (port == 0x3BF) {
        configSwitch_ = value & 0x03;
    }
}

uint8_t HerculesCard::memoryRead(uint32_t linear) {
    if (linear < MEMORY_START) return a000_.read(linear);
    uint32_t end = (configSwitch_ & 0x02) ? MEMORY_START + MEMORY_BYTES : MEMORY_START + PAGE_BYTES;
    if (linear >= end) return 0xFF;
    return memory_[linear - MEMORY_START];
}

void HerculesCard::memoryWrite(uint32_t linear, uint8_t value) {
    if (linear < MEMORY_START) {
        a000_.write(linear, value);
        return;
    }
    uint32_t end = (configSwitch_ & 0x02) ? MEMORY_START + MEMORY_BYTES : MEMORY_START + PAGE_BYTES;
    if (linear >= end) return;
    memory_[linear - MEMORY_START] = value;
}

// The monochrome BIOS mode set: display off, the text values into R0-R11,
// the 4 KB text page blanked, then text with blink and video on. The
// configuration switch is not the BIOS's business and stays as it is.
void HerculesCard::setTextMode() {
    modeControl_ = MODE_TEXT & ~0x08;
    crtc_.load(TEXT_CRTC, 12);
    for (uint32_t i = 0; i < 0x1000; i += 2) {
        memory_[i] = 0x20;
        memory_[i + 1] = 0x07;
    }
    modeControl_ = MODE_TEXT;
    mode_ = 7;
}

void HerculesCard::writeBiosData() const {
    writeVideoBiosData(machine_, VideoBiosData{uint8_t(mode_), 80, 0x1000, 0x3B4, modeControl_, 0, 0x30});
}

void HerculesCard::videoBios(Registers& r) {
    switch (r.ah()) {
    case 0x00:
        // The monochrome BIOS has mode 7 only, whatever AL asks for.
        setTextMode();
        writeBiosData();
        break;
    case 0x0F:
        r.setAl(uint8_t(mode_));
        r.setAh(80);
        r.setBh(0);
        break;
    default:
        // AX=1000h, AX=1B00h, AH=12h and the rest: not known, registers unchanged.
        break;
    }
}

ScreenImage HerculesCard::screen() const {
    ScreenImage image;
    image.mode = mode_;
    if (!(modeControl_ & 0x02)) return image;  // text
    // 720x348 on a 4:3 monitor: one pixel is 348*4 : 720*3 = 29:45 (width:height).
    image.graphics = true;
    image.width = 720;
    image.height = 348;
    image.aspectX = 29;
    image.aspectY = 45;
    image.pixels.assign(720 * 348, 0x000000);
    if (!(modeControl_ & 0x08)) return image;  // video off: a black screen
    const uint8_t* page = memory_ + ((modeControl_ & 0x80) ? uint32_t(PAGE_BYTES) : 0u);
    for (int y = 0; y < 348; ++y) {
        const uint8_t* line = page + (y % 4) * 0x2000 + (y / 4) * 90;
        for (int x = 0; x < 720; ++x) {
            if (line[x / 8] & (0x80 >> (x % 8))) image.pixels[y * 720 + x] = LIT;
        }
    }
    return image;
}

std::unique_ptr<VideoCard> makeHerculesCard(const CardConfig& config) {
    return std::make_unique<HerculesCard>(config);
}
