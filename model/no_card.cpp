// The text-only monochrome card. Its 4 KB of text memory answers throughout
// B0000h-B7FFFh (the card ignores the address bits above 12); A0000h-AFFFFh
// and B8000h-BFFFFh are empty. No port is decoded: every port reads FFh,
// except the status port 3BAh, which reads F0h for ever, as a monochrome
// display adapter's does: bits 4-7 high, no retrace bits. Bit 7 is set, as
// on a Hercules card for most of each frame, but it never changes.
#include "model/no_card.h"

#include "model/mc6845.h"

NoCard::NoCard(const CardConfig& config) {
    clearText();
    if (config.startMode >= 0) mode_ = config.startMode;
}

void NoCard::attach(Machine& machine) {
    VideoCard::attach(machine);
    writeBiosData();
}

uint8_t NoCard::portRead(uint16_t port) {
    return port == 0x3BA ? 0xF0 : 0xFF;
}

uint8_t NoCard::memoryRead(uint32_t linear) {
    if (linear < TEXT_START || linear >= TEXT_WINDOW_END) return 0xFF;
    return text_[(linear - TEXT_START) % TEXT_BYTES];
}

void NoCard::memoryWrite(uint32_t linear, uint8_t value) {
    if (linear < TEXT_START || linear >= TEXT_WINDOW_END) return;
    text_[(linear - TEXT_START) % TEXT_BYTES] = value;
}

void NoCard::clearText() {
    for (uint32_t i = 0; i < TEXT_BYTES; i += 2) {
        text_[i] = 0x20;
        text_[i + 1] = 0x07;
    }
}

void NoCard::writeBiosData() const {
    writeVideoBiosData(machine_, VideoBiosData{uint8_t(mode_), 80, 0x1000, 0x3B4, 0x29, 0, 0x30});
}

void NoCard::videoBios(Registers& r) {
    switch (r.ah()) {
    case 0x00:
        // Whatever AL asks for, the card stays in (and goes back to) mode 7.
        mode_ = 7;
        clearText();
        writeBiosData();
        break;
    case 0x0F:
        r.setAl(uint8_t(mode_));
        r.setAh(80);
        r.setBh(0);
        break;
    default:
        break;  // AX=1000h, AX=1B00h and the rest: not known, registers unchanged
    }
}

ScreenImage NoCard::screen() const {
    ScreenImage image;
    image.mode = mode_;
    return image;  // always text
}

std::unique_ptr<VideoCard> makeNoCard(const CardConfig& config) {
    return std::make_unique<NoCard>(config);
}
