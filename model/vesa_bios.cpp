// VBE 1.2 on a super VGA whose bank register the VBE alone reaches.
//   4F00h  VbeInfoBlock at ES:DI: "VESA", version 0102h, OEM string and
//          mode list in the video ROM (modes 100h, 101h, 103h and FFFFh),
//          total memory in 64 KB blocks. With infoFails: AX = 014Fh.
//   4F01h  ModeInfoBlock of CX at ES:DI (256 bytes); a mode not in the list
//          gives AX = 014Fh.
//   4F02h  set mode BX (bit 15: keep memory; bit 14, a linear frame buffer,
//          is not offered); modes below 100h go to the VGA BIOS.
//   4F03h  current mode in BX.
//   4F05h  BH = 0: window BL (only A, 0) to position DX in WinGranularity
//          units; BH = 1: DX = position of window BL.
// The window function at C000:0300 does what 4F05h does. Success is
// AX = 004Fh; a failed call AX = 014Fh; an unknown subfunction AX = 0100h.
// The A000 window shows WinSize KB of video memory from position x
// WinGranularity KB; the rest of the 64 KB at A000 does not answer, unless
// windowReaches64K maps all 64 KB from that position.
#include "model/vesa_bios.h"

#include <algorithm>

#include "model/vga_card.h"

namespace {
constexpr uint16_t VBE_OK = 0x004F;
constexpr uint16_t VBE_FAILED = 0x014F;

class VesaBios : public Chipset {
public:
    VesaBios(VgaCard& card, const CardConfig& config)
        : Chipset(card),
          knobs_(config.vesa),
          modes_{packedModeTable(0x100, 640, 400, 640),
                 packedModeTable(0x101, 640, uint16_t(displayLines(config.vesa.yResolution)),
                                 uint16_t(std::max(config.vesa.bytesPerScanLine, 1))),
                 packedModeTable(0x103, 800, 600, 800)} {}

    uint32_t readBase() const override { return base(); }
    uint32_t writeBase() const override { return base(); }
    uint32_t windowBytes() const override {
        return knobs_.windowReaches64K ? 0x10000 : uint32_t(std::clamp(knobs_.windowSizeKb, 0, 64)) * 1024;
    }

    void fillRom(std::vector<uint8_t>& rom) const override {
        static const char kOem[] = "Super VGA VBE BIOS";
        std::copy(kOem, kOem + sizeof kOem, rom.begin() + VESA_ROM_OEM_STRING);
        rom[VESA_ROM_WINDOW_FUNCTION] = 0xCB;  // RETF: the host model answers the call
        uint32_t at = VESA_ROM_MODE_LIST;
        auto put = [&](uint16_t word) {
            rom[at++] = uint8_t(word);
            rom[at++] = uint8_t(word >> 8);
        };
        put(0x0100);
        if (knobs_.listHas0101) put(0x0101);
        put(0x0103);
        if (knobs_.listTerminated) put(0xFFFF);
        // Without the end mark the words after the list (zeros, the
        // functionality table) run on to the end of the ROM.
    }

    const ModeTable* findMode(uint16_t mode) const override {
        // Mode numbers the chip's own BIOS uses for the VBE modes through AH=00h.
        for (const ModeTable& table : modes_) {
            if (biosDataMode(table.mode) == mode && listed(table.mode)) return &table;
        }
        return nullptr;
    }
    uint8_t biosDataMode(uint16_t mode) const override {
        return mode >= 0x100 ? uint8_t(mode - 0x98) : uint8_t(mode);
    }
    void afterModeSet(uint16_t) override { position_ = 0; }

    bool biosCall(Registers& r) override {
        if (r.ah() != 0x4F) return false;
        switch (r.al()) {
        case 0x00: info(r); break;
        case 0x01: modeInfo(r); break;
        case 0x02: setMode(r); break;
        case 0x03:
            r.bx = uint16_t(card_.currentMode());
            r.ax = VBE_OK;
            break;
        case 0x05: window(r); break;
        default: r.ax = 0x0100; break;
        }
        return true;
    }

    bool farCall(uint32_t linear, Registers& r) override {
        if (!knobs_.windowFunction || linear != 0xC0000u + VESA_ROM_WINDOW_FUNCTION) return false;
        window(r);
        return true;
    }

private:
    static int displayLines(int yResolution) { return yResolution > 0 ? std::min(yResolution, 1024) : 480; }

    uint32_t base() const { return uint32_t(position_) * uint32_t(std::max(knobs_.granularityKb, 0)) * 1024; }

    bool listed(uint16_t mode) const {
        return mode == 0x100 || mode == 0x103 || (mode == 0x101 && knobs_.listHas0101);
    }
    const ModeTable* vbeMode(uint16_t mode) const {
        for (const ModeTable& table : modes_) {
            if (table.mode == mode && listed(mode)) return &table;
        }
        return nullptr;
    }

    void put16(uint32_t at, uint16_t value) { card_.guestWrite16(at, value); }

    void info(Registers& r) {
        if (knobs_.infoFails) {
            r.ax = VBE_FAILED;
            return;
        }
        uint32_t at = linearAddress(r.es, r.di);
        for (int i = 0; i < 256; ++i) card_.guestWrite(at + i, 0);
        const char* sign = "VESA";
        for (int i = 0; i < 4; ++i) card_.guestWrite(at + i, uint8_t(sign[i]));
        put16(at + 0x04, 0x0102);
        put16(at + 0x06, VESA_ROM_OEM_STRING);
        put16(at + 0x08, 0xC000);
        put16(at + 0x0E, VESA_ROM_MODE_LIST);
        put16(at + 0x10, 0xC000);
        put16(at + 0x12, uint16_t(card_.videoMemoryBytes() >> 16));
        r.ax = VBE_OK;
    }

    void modeInfo(Registers& r) {
        const ModeTable* table = vbeMode(r.cx & 0x3FFF);
        if (!table) {
            r.ax = VBE_FAILED;
            return;
        }
        uint32_t at = linearAddress(r.es, r.di);
        for (int i = 0; i < 256; ++i) card_.guestWrite(at + i, 0);
        uint32_t pitch = table->pitch;
        uint32_t frame = pitch * table->height;
        uint32_t pages = frame ? card_.videoMemoryBytes() / frame : 1;
        put16(at + 0x00, 0x001B);  // supported, extended information, BIOS output, colour, graphics
        card_.guestWrite(at + 0x02, 0x07);  // window A: exists, readable, writable
        card_.guestWrite(at + 0x03, 0x00);  // no window B
        put16(at + 0x04, uint16_t(knobs_.granularityKb));
        put16(at + 0x06, uint16_t(knobs_.windowSizeKb));
        put16(at + 0x08, 0xA000);
        put16(at + 0x0A, 0x0000);
        if (knobs_.windowFunction) {
            put16(at + 0x0C, VESA_ROM_WINDOW_FUNCTION);
            put16(at + 0x0E, 0xC000);
        }
        put16(at + 0x10, table->mode == 0x101 ? uint16_t(knobs_.bytesPerScanLine) : uint16_t(pitch));
        put16(at + 0x12, table->width);
        put16(at + 0x14, table->mode == 0x101 ? uint16_t(knobs_.yResolution) : table->height);
        card_.guestWrite(at + 0x16, 8);     // character cell 8 x 16
        card_.guestWrite(at + 0x17, 16);
        card_.guestWrite(at + 0x18, 1);     // planes
        card_.guestWrite(at + 0x19, 8);     // bits per pixel
        card_.guestWrite(at + 0x1A, 1);     // banks
        card_.guestWrite(at + 0x1B, 4);     // packed pixel
        card_.guestWrite(at + 0x1C, 0);     // bank size
        card_.guestWrite(at + 0x1D, uint8_t(pages ? pages - 1 : 0));
        card_.guestWrite(at + 0x1E, 1);
        r.ax = VBE_OK;
    }

    void setMode(Registers& r) {
        uint16_t mode = r.bx & 0x3FFF;
        bool keep = r.bx & 0x8000;
        if (r.bx & 0x4000) {
            r.ax = VBE_FAILED;
            return;
        }
        const ModeTable* table = mode < 0x100 ? card_.findMode(mode) : vbeMode(mode);
        if (!table) {
            r.ax = VBE_FAILED;
            return;
        }
        card_.setMode(*table, keep);
        r.ax = VBE_OK;
    }

    void window(Registers& r) {
        if (r.bl() != 0 || r.bh() > 1) {
            r.ax = VBE_FAILED;
            return;
        }
        if (r.bh() == 1) {
            r.dx = position_;
            r.ax = VBE_OK;
            return;
        }
        uint32_t start = uint32_t(r.dx) * uint32_t(std::max(knobs_.granularityKb, 0)) * 1024;
        if (start >= card_.videoMemoryBytes()) {
            r.ax = VBE_FAILED;
            return;
        }
        position_ = r.dx;
        r.ax = VBE_OK;
    }

    VesaKnobs knobs_;
    ModeTable modes_[3];
    uint16_t position_ = 0;
};
}  // namespace

std::unique_ptr<Chipset> makeVesaBios(VgaCard& card, const CardConfig& config) {
    return std::make_unique<VesaBios>(card, config);
}
