// ATI VGA Wonder (28800) extended registers: an index/data port pair whose
// index port is the word at C000:0010h of the video ROM (01CEh), data at
// the next port. Register B2h holds the bank:
//   single-bank mode (BEh bit 3 = 0): bits 1-4 = the 64 KB bank for reads
//   and writes;
//   dual-bank mode (BEh bit 3 = 1): bits 1-4 the write bank, bits 5-7 with
//   bit 0 as bit 3 the read bank.
// The ROM carries "761295520" at 0031h, the board type "31" at 0040h and the
// chip revision at 0043h; the 640x480x256 mode is 62h. The mode set clears
// the bank bits of B2h.
#include "model/vga_card.h"

namespace {
constexpr uint16_t EXTENDED_PORT = 0x01CE;

class Ati : public Chipset {
public:
    explicit Ati(VgaCard& card) : Chipset(card), mode_(packedModeTable(0x62, 640, 480, 640)) {}

    bool portWrite(uint16_t port, uint8_t value) override {
        if (port == EXTENDED_PORT) index_ = value;
        else if (port == EXTENDED_PORT + 1) reg_[index_] = value;
        else return false;
        return true;
    }
    bool portRead(uint16_t port, uint8_t& value) override {
        if (port == EXTENDED_PORT) value = index_;
        else if (port == EXTENDED_PORT + 1) value = reg_[index_];
        else return false;
        return true;
    }
    uint32_t writeBase() const override { return uint32_t((reg_[0xB2] >> 1) & 0x0F) << 16; }
    uint32_t readBase() const override {
        if (!(reg_[0xBE] & 0x08)) return writeBase();
        uint32_t bank = ((reg_[0xB2] >> 5) & 7) | ((reg_[0xB2] & 1) << 3);
        return bank << 16;
    }

    void fillRom(std::vector<uint8_t>& rom) const override {
        rom[0x10] = uint8_t(EXTENDED_PORT);
        rom[0x11] = uint8_t(EXTENDED_PORT >> 8);
        static const char kSign[] = "761295520";
        for (int i = 0; i < 9; ++i) rom[0x31 + i] = uint8_t(kSign[i]);
        rom[0x40] = '3';
        rom[0x41] = '1';
        rom[0x43] = '5';  // 18800-5
    }
    const ModeTable* findMode(uint16_t mode) const override { return mode == 0x62 ? &mode_ : nullptr; }
    void afterModeSet(uint16_t) override { reg_[0xB2] &= 0xE1; }

private:
    ModeTable mode_;
    uint8_t index_ = 0;
    uint8_t reg_[256] = {};
};
}  // namespace

std::unique_ptr<Chipset> makeAtiChipset(VgaCard& card, const CardConfig&) { return std::make_unique<Ati>(card); }
