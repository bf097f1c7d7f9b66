// Oak Technology OTI-067/077 extended registers at 3DEh (index, bits 0-4)
// and 3DFh (data). A read of 3DEh gives the index in bits 0-4 and the chip
// version in bits 5-7 (0 OTI-037C, 2 OTI-067, 5 OTI-077), so writing 1Ah
// reads back 5Ah on an OTI-067.
//   11h "segment": bits 0-3 the 64 KB read bank, bits 4-7 the write bank.
//   0Dh bit 6 = 1 MB, bit 7 = 512 KB of memory; the others are stored.
// The ROM carries "OAK VGA" at C000:0008h; the 640x480x256 mode is 53h.
#include "model/vga_card.h"

namespace {
class Oak : public Chipset {
public:
    Oak(VgaCard& card, const CardConfig& config)
        : Chipset(card), mode_(packedModeTable(0x53, 640, 480, 640)), version_(uint8_t(config.oakChipVersion & 7)) {
        reg_[0x0D] = config.videoMemoryKb >= 1024 ? 0x40 : 0x80;
    }

    bool portWrite(uint16_t port, uint8_t value) override {
        if (port == 0x3DE) index_ = value & 0x1F;
        else if (port == 0x3DF) reg_[index_] = value;
        else return false;
        return true;
    }
    bool portRead(uint16_t port, uint8_t& value) override {
        if (port == 0x3DE) value = uint8_t(index_ | (version_ << 5));
        else if (port == 0x3DF) value = reg_[index_];
        else return false;
        return true;
    }
    uint32_t readBase() const override { return uint32_t(reg_[0x11] & 0x0F) << 16; }
    uint32_t writeBase() const override { return uint32_t(reg_[0x11] >> 4) << 16; }

    void fillRom(std::vector<uint8_t>& rom) const override {
        static const char kSign[] = "OAK VGA";
        for (int i = 0; i < 7; ++i) rom[0x08 + i] = uint8_t(kSign[i]);
    }
    const ModeTable* findMode(uint16_t mode) const override { return mode == 0x53 ? &mode_ : nullptr; }
    void afterModeSet(uint16_t) override { reg_[0x11] = 0; }

private:
    ModeTable mode_;
    uint8_t version_;
    uint8_t index_ = 0;
    uint8_t reg_[32] = {};
};
}  // namespace

std::unique_ptr<Chipset> makeOakChipset(VgaCard& card, const CardConfig& config) {
    return std::make_unique<Oak>(card, config);
}
