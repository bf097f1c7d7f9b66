// Tseng Labs ET4000.
//   KEY: 03h to 3BFh, then A0h to the mode control port (3D8h colour, 3B8h
//     mono) opens the extensions; 01h to 3BFh or 29h to the mode control
//     port closes them. The segment select port and the extended CRTC
//     registers other than 33h and 35h ignore writes until the key has been
//     given.
//   3CDh segment select: bits 0-3 the 64 KB write bank, bits 4-7 the read
//     bank; reads back as written.
//   Attribute 16h (miscellaneous) and 17h: stored, all 8 bits.
//   CRTC 33h (extended start address): the chip keeps bits 0-3; readable and
//     writable without the key, like 35h. CRTC 30h-37h others: stored.
//   Input Status 1 bit 7 is the inverse of bit 3.
// The ROM carries " Tseng " at C000:0075h; the 640x480x256 mode is 2Eh, and
// its mode set puts 3CDh back to 0.
#include "model/vga_card.h"

namespace {
class Tseng : public Chipset {
public:
    Tseng(VgaCard& card, const CardConfig& config)
        : Chipset(card), mode_(packedModeTable(0x2E, 640, 480, 640)), crtc33Bits_(uint8_t(config.tsengCrtc33Bits)) {}

    bool portWrite(uint16_t port, uint8_t value) override {
        uint16_t modeControl = (card_.regs().misc & 1) ? 0x3D8 : 0x3B8;
        if (port == 0x3BF) {
            hercules_ = value;
            if (value == 0x01) key_ = false;
            return true;
        }
        if (port == modeControl) {
            if (value == 0xA0 && hercules_ == 0x03) key_ = keyGiven_ = true;
            else if (value == 0x29) key_ = false;
            return true;
        }
        if (port == 0x3CD) {
            if (keyGiven_) segment_ = value;
            return true;
        }
        return false;
    }
    bool portRead(uint16_t port, uint8_t& value) override {
        if (port != 0x3CD) return false;
        value = segment_;
        return true;
    }
    bool attrWrite(uint8_t index, uint8_t value) override {
        if (index != 0x16 && index != 0x17) return false;
        attr_[index - 0x16] = value;
        return true;
    }
    bool attrRead(uint8_t index, uint8_t& value) override {
        if (index != 0x16 && index != 0x17) return false;
        value = attr_[index - 0x16];
        return true;
    }
    bool crtcWrite(uint8_t index, uint8_t value) override {
        if (index < 0x30 || index > 0x37) return false;
        if (index == 0x33) value &= crtc33Bits_;
        else if (index != 0x35 && !key_) return true;
        crtc_[index - 0x30] = value;
        return true;
    }
    bool crtcRead(uint8_t index, uint8_t& value) override {
        if (index < 0x30 || index > 0x37) return false;
        value = crtc_[index - 0x30];
        return true;
    }
    uint8_t status1(uint8_t standard) const override {
        return uint8_t(standard | ((standard & 0x08) ? 0 : 0x80));
    }
    uint32_t writeBase() const override { return uint32_t(segment_ & 0x0F) << 16; }
    uint32_t readBase() const override { return uint32_t(segment_ >> 4) << 16; }

    void fillRom(std::vector<uint8_t>& rom) const override {
        static const char kSign[] = " Tseng ";
        for (int i = 0; i < 7; ++i) rom[0x75 + i] = uint8_t(kSign[i]);
    }
    const ModeTable* findMode(uint16_t mode) const override { return mode == 0x2E ? &mode_ : nullptr; }
    void afterModeSet(uint16_t) override {
        segment_ = 0;
        crtc_[0x33 - 0x30] = 0;
        attr_[0] = attr_[1] = 0;
    }

private:
    ModeTable mode_;
    uint8_t crtc33Bits_;
    uint8_t hercules_ = 0;
    bool key_ = false, keyGiven_ = false;
    uint8_t segment_ = 0;
    uint8_t attr_[2] = {};
    uint8_t crtc_[8] = {};
};
}  // namespace

std::unique_ptr<Chipset> makeTsengChipset(VgaCard& card, const CardConfig& config) {
    return std::make_unique<Tseng>(card, config);
}
