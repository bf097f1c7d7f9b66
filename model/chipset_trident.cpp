// Trident TVGA 8800/8900 extended sequencer registers.
//   Seq 0Bh: a read gives the chip version (03h 8900B, 04h 8900C, ...) and
//     puts the chip in "new mode"; a write puts it in "old mode".
//   Seq 0Eh, new mode ("Mode Control 1"): bits 0-3 the 64 KB write bank.
//     The chip stores a written value with bit 1 inverted (value XOR 02h)
//     and reads back what it stored, so writing 02h selects bank 0.
//   Seq 0Eh, old mode, and Seq 0Dh (both modes): stored, no effect on banking.
//   GC 0Eh: the read bank (also stored XOR 02h), used only while GC 0Fh
//     bit 0 is set; otherwise reads use the write bank.
// The 640x480x256 mode is 5Dh. The BIOS leaves the chip in old mode after a
// mode set (its last access to 0Bh is a write), with bank 0.
#include "model/vga_card.h"

namespace {
class Trident : public Chipset {
public:
    Trident(VgaCard& card, const CardConfig& config)
        : Chipset(card), mode_(packedModeTable(0x5D, 640, 480, 640)), chipId_(uint8_t(config.tridentChipId)) {}

    bool seqWrite(uint8_t index, uint8_t value) override {
        switch (index) {
        case 0x0B: newMode_ = false; return true;
        case 0x0D: (newMode_ ? newControl2_ : oldControl2_) = value; return true;
        case 0x0E:
            if (newMode_) modeControl1_ = value ^ 0x02;
            else oldControl1_ = value;
            return true;
        }
        return false;
    }
    bool seqRead(uint8_t index, uint8_t& value) override {
        switch (index) {
        case 0x0B: newMode_ = true; value = chipId_; return true;
        case 0x0D: value = newMode_ ? newControl2_ : oldControl2_; return true;
        case 0x0E: value = newMode_ ? modeControl1_ : oldControl1_; return true;
        }
        return false;
    }
    bool gcWrite(uint8_t index, uint8_t value) override {
        if (index == 0x0E) gc0E_ = value ^ 0x02;
        else if (index == 0x0F) gc0F_ = value;
        else return false;
        return true;
    }
    bool gcRead(uint8_t index, uint8_t& value) override {
        if (index == 0x0E) value = gc0E_;
        else if (index == 0x0F) value = gc0F_;
        else return false;
        return true;
    }
    uint32_t writeBase() const override { return uint32_t(modeControl1_ & 0x0F) << 16; }
    uint32_t readBase() const override {
        return (gc0F_ & 1) ? uint32_t(gc0E_ & 0x0F) << 16 : writeBase();
    }
    const ModeTable* findMode(uint16_t mode) const override { return mode == 0x5D ? &mode_ : nullptr; }
    void afterModeSet(uint16_t) override {
        modeControl1_ = 0;
        gc0E_ = 0;
        gc0F_ = 0;
        newMode_ = false;
    }

private:
    ModeTable mode_;
    uint8_t chipId_;
    bool newMode_ = false;
    uint8_t modeControl1_ = 0, oldControl1_ = 0, newControl2_ = 0, oldControl2_ = 0;
    uint8_t gc0E_ = 0, gc0F_ = 0;
};
}  // namespace

std::unique_ptr<Chipset> makeTridentChipset(VgaCard& card, const CardConfig& config) {
    return std::make_unique<Trident>(card, config);
}
