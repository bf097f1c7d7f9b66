// Paradise / Western Digital PVGA1A bank registers, in the Graphics
// Controller beyond 08h:
//   09h PR0A: bank offset of the A000 window in 4 KB units
//   0Ah PR0B: second bank (dual-bank mode, not modelled: PR0A serves reads and writes)
//   0Bh PR1 memory size, 0Ch PR2, 0Dh PR3, 0Eh PR4: stored
//   0Fh PR5: lock; 09h-0Eh take writes only while (PR5 & 7) == 5 and read 0
//        while locked; PR5 reads back as written.
// The BIOS carries "VGA=" at C000:007Dh; its 640x480x256 mode is 5Fh. After
// a mode set the BIOS zeroes PR0A-PR4 and puts back the PR5 it found, so a
// program unlocks the registers itself. At power-on they are locked.
#include "model/vga_card.h"

namespace {
class Paradise : public Chipset {
public:
    Paradise(VgaCard& card, const CardConfig& config)
        : Chipset(card), mode_(packedModeTable(0x5F, 640, 480, 640)) {
        pr_[0x0B - 0x09] = config.videoMemoryKb >= 1024 ? 0xC0 : 0x80;  // PR1 bits 6-7: memory size
    }

    bool gcWrite(uint8_t index, uint8_t value) override {
        if (index == 0x0F) {
            pr5_ = value;
            return true;
        }
        if (index < 0x09 || index > 0x0E) return false;
        if (unlocked()) pr_[index - 0x09] = value;
        return true;
    }
    bool gcRead(uint8_t index, uint8_t& value) override {
        if (index == 0x0F) {
            value = pr5_;
            return true;
        }
        if (index < 0x09 || index > 0x0E) return false;
        value = unlocked() ? pr_[index - 0x09] : 0;
        return true;
    }
    uint32_t readBase() const override { return uint32_t(pr_[0]) * 4096; }
    uint32_t writeBase() const override { return uint32_t(pr_[0]) * 4096; }

    void fillRom(std::vector<uint8_t>& rom) const override {
        static const char kSign[] = "VGA=";
        for (int i = 0; i < 4; ++i) rom[0x7D + i] = uint8_t(kSign[i]);
    }
    const ModeTable* findMode(uint16_t mode) const override { return mode == 0x5F ? &mode_ : nullptr; }
    void afterModeSet(uint16_t) override {
        uint8_t pr1 = pr_[0x0B - 0x09];
        for (uint8_t& r : pr_) r = 0;
        pr_[0x0B - 0x09] = pr1;
    }

private:
    bool unlocked() const { return (pr5_ & 7) == 5; }
    ModeTable mode_;
    uint8_t pr_[6] = {};  // PR0A, PR0B, PR1, PR2, PR3, PR4
    uint8_t pr5_ = 0;
};
}  // namespace

std::unique_ptr<Chipset> makeParadiseChipset(VgaCard& card, const CardConfig& config) {
    return std::make_unique<Paradise>(card, config);
}
