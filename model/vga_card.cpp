// The VGA family card: construction, the port bus of the card, the video ROM
// and the makers for VGA and the super VGA kinds.
#include "model/vga_card.h"

#include <algorithm>

#include "model/buffer_pool.h"
#include "model/machine.h"

namespace {
constexpr uint32_t ROM_BYTES = 0x8000;
constexpr uint32_t SCRATCH_BYTES = 0x100000;

uint32_t memoryBytesFor(VgaCard::Family family, const CardConfig& config) {
    if (family != VgaCard::Family::Vga || config.kind == CardKind::Vga) return 256 * 1024;
    return uint32_t(std::max(config.videoMemoryKb, 512)) * 1024;  // super VGA: 512 KB at least
}
}  // namespace

VgaCard::VgaCard(Family family, const CardConfig& config)
    : family_(family),
      config_(config),
      vram_(takeZeroedBuffer(memoryBytesFor(family, config))),
      // The MCGA's 64 KB answer at A0000 in every mode.
      a000_(!config.unmappedA000Floats || family == Family::Mcga),
      rom_(ROM_BYTES, 0) {
    switch (config.kind) {
    case CardKind::Paradise: chipset_ = makeParadiseChipset(*this, config); break;
    case CardKind::Ati: chipset_ = makeAtiChipset(*this, config); break;
    case CardKind::Trident: chipset_ = makeTridentChipset(*this, config); break;
    case CardKind::Tseng: chipset_ = makeTsengChipset(*this, config); break;
    case CardKind::Oak: chipset_ = makeOakChipset(*this, config); break;
    case CardKind::Vesa: chipset_ = makeVesaBios(*this, config); break;
    default: break;
    }
    chain4Linear_ = chipset_ != nullptr;

    // Option ROM header: 55 AA, size in 512-byte blocks (EGA 16 KB, VGA 32 KB),
    // then the entry jump. The VGA BIOS carries "IBM" at 001Eh.
    rom_[0] = 0x55;
    rom_[1] = 0xAA;
    rom_[2] = isEga() ? 0x20 : 0x40;
    rom_[3] = 0xE9;
    if (!isEga()) {
        rom_[0x1E] = 'I';
        rom_[0x1F] = 'B';
        rom_[0x20] = 'M';
    }
    if (!isEga()) {
        // Static functionality table (interrupt 0x10 AX=1B00h points to it):
        // modes 00h-07h, 0Dh-0Fh, 10h-13h; 200/350/400 scan lines; 2 and 8
        // character blocks; palette, DAC, save and display switching support.
        static const uint8_t kTable[16] = {0xFF, 0xE0, 0x0F, 0x00, 0x00, 0x00, 0x00, 0x07,
                                           0x02, 0x08, 0xFF, 0x0E, 0x00, 0x00, 0x3F, 0x00};
        std::copy(kTable, kTable + 16, rom_.begin() + 0x0600);
    }
    if (chipset_) chipset_->fillRom(rom_);
    uint32_t romSize = uint32_t(rom_[2]) * 512;
    uint8_t sum = 0;
    for (uint32_t i = 0; i + 1 < romSize; ++i) sum = uint8_t(sum + rom_[i]);
    rom_[romSize - 1] = uint8_t(-sum);  // the bytes of an option ROM add up to 0

    int start = config.startMode >= 0 ? config.startMode : 3;
    const ModeTable* table = findMode(uint16_t(start));
    if (!table) table = findMode(3);
    setMode(*table, false);
}

VgaCard::~VgaCard() { returnBuffer(std::move(vram_)); }

void VgaCard::attach(Machine& machine) {
    VideoCard::attach(machine);
    clock_ = &machine.clock();
    writeBiosData(*table_, false);
}

uint64_t VgaCard::now() const { return clock_ ? clock_->now() : 0; }

uint8_t VgaCard::guestRead(uint32_t linear) {
    if (machine_) return machine_->read8(linear);
    auto byte = scratch_.find(linear % SCRATCH_BYTES);
    return byte == scratch_.end() ? 0 : byte->second;
}

void VgaCard::guestWrite(uint32_t linear, uint8_t value) {
    if (machine_) {
        machine_->write8(linear, value);
        return;
    }
    scratch_[linear % SCRATCH_BYTES] = value;
}

void VgaCard::guestWrite16(uint32_t linear, uint16_t value) {
    guestWrite(linear, uint8_t(value));
    guestWrite(linear + 1, uint8_t(value >> 8));
}

// The MCGA's BIOS is part of the system BIOS: nothing at C0000.
uint8_t VgaCard::romRead(uint32_t offset) { return offset < rom_.size() && !isMcga() ? rom_[offset] : 0xFF; }

bool VgaCard::farCall(uint32_t linear, Registers& registers) {
    return chipset_ && chipset_->farCall(linear, registers);
}

const ModeTable* VgaCard::findMode(uint16_t mode) const {
    if (chipset_) {
        if (const ModeTable* own = chipset_->findMode(mode)) return config_.chipsetModeRefused ? nullptr : own;
    }
    if (isMcga()) return mode <= 0x06 || mode == 0x11 || mode == 0x13 ? findVgaMode(mode) : nullptr;
    const ModeTable* table = isEga() ? findEgaMode(mode) : findVgaMode(mode);
    // A 200-line monitor cannot show the 350-line graphics modes: the BIOS
    // refuses them.
    if (table && config_.kind == CardKind::Ega200 && table->model != MemoryModel::Text && table->height == 350)
        return nullptr;
    return table;
}

// ---- Port bus --------------------------------------------------------------
// 3C0-3CF always; CRTC and Input Status 1 at 3D4/3D5/3DA in colour
// addressing (Misc bit 0 = 1), at 3B4/3B5/3BA in mono; the other range is
// not decoded. The EGA's registers are write-only apart from Input Status 1
// and a few CRTC registers.

bool VgaCard::standardRead(uint16_t port, uint8_t& value) {
    bool colour = regs_.misc & 1;
    uint16_t crtc = colour ? 0x3D4 : 0x3B4;
    if (port == crtc + 6) {
        value = status1Read();
        return true;
    }
    if (port == crtc + 1) {
        value = crtcRead();
        return true;
    }
    if (isEga()) return false;
    switch (port) {
    case 0x3C0: value = regs_.attrIndex; return true;
    case 0x3C1: value = attrDataRead(); return true;
    case 0x3C2: value = 0x10; return true;           // Input Status 0: switch sense
    case 0x3C4: value = regs_.seqIndex; return true;
    case 0x3C5: value = seqRead(); return true;
    case 0x3CC: value = regs_.misc; return true;
    case 0x3CE: value = regs_.gcIndex; return true;
    case 0x3CF: value = gcRead(); return true;
    case 0x3C6: case 0x3C7: case 0x3C8: case 0x3C9: value = dacPortRead(port); return true;
    }
    if (port == crtc) {
        value = regs_.crtcIndex;
        return true;
    }
    return false;
}

bool VgaCard::standardWrite(uint16_t port, uint8_t value) {
    bool colour = regs_.misc & 1;
    uint16_t crtc = colour ? 0x3D4 : 0x3B4;
    if (port == crtc) {
        regs_.crtcIndex = value;
        return true;
    }
    if (port == crtc + 1) {
        crtcWrite(value);
        return true;
    }
    switch (port) {
    case 0x3C0: attrWrite(value); return true;
    case 0x3C2: regs_.misc = value; return true;
    case 0x3C4: regs_.seqIndex = value; return true;
    case 0x3C5: seqWrite(value); return true;
    case 0x3CE: regs_.gcIndex = value; return true;
    case 0x3CF: gcWrite(value); return true;
    case 0x3C6: case 0x3C7: case 0x3C8: case 0x3C9:
        if (isEga()) return false;
        dacPortWrite(port, value);
        return true;
    }
    return false;
}

uint8_t VgaCard::portRead(uint16_t port) {
    uint8_t value = 0xFF;
    if (chipset_ && chipset_->portRead(port, value)) return value;
    if (standardRead(port, value)) return value;
    return 0xFF;
}

void VgaCard::portWrite(uint16_t port, uint8_t value) {
    if (chipset_ && chipset_->portWrite(port, value)) return;
    standardWrite(port, value);
}

// ---- Makers ------------------------------------------------------------------

std::unique_ptr<VideoCard> makeVgaFamilyCard(const CardConfig& config) {
    return std::make_unique<VgaCard>(config.kind == CardKind::Mcga ? VgaCard::Family::Mcga : VgaCard::Family::Vga,
                                     config);
}
