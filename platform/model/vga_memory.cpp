// The CPU window onto video memory. Graphics Controller 06h bits 2-3 pick
// the window (A0000 128K, A0000 64K, B0000 32K, B8000 32K) and Misc bit 1
// must be set for the card to answer at all. Then, by the memory mode:
// - chain-4 (Sequencer 04h bit 3): the plain VGA puts CPU address N in plane
//   N & 3 at plane offset N & ~3; a super VGA chip keeps the bytes linear
//   and adds its bank (a separate read bank and write bank);
// - odd/even (Graphics Controller 05h bit 4): address bit 0 picks plane 0/2
//   or 1/3;
// - otherwise planar: writes go through the write modes 0-3 (rotate,
//   set/reset, logical function with the latches, bit mask) into the planes
//   that the map mask enables; reads load the four latches and give plane
//   GC 04h (read mode 0) or the colour compare (read mode 1).
// Video memory is stored with the four planes interleaved: plane p, offset
// o at byte o * 4 + p, which makes the linear 256-colour layout byte N at N.
#include "platform/model/vga_card.h"

#include <algorithm>

namespace {
uint8_t rotateRight(uint8_t value, int count) {
    count &= 7;
    return count ? uint8_t((value >> count) | (value << (8 - count))) : value;
}
}  // namespace

bool VgaCard::windowOffset(uint32_t linear, uint32_t& offset) const {
    if (!(regs_.misc & 0x02)) return false;
    static const uint32_t kStart[4] = {0xA0000, 0xA0000, 0xB0000, 0xB8000};
    static const uint32_t kSize[4] = {0x20000, 0x10000, 0x8000, 0x8000};
    int map = (regs_.gc[6] >> 2) & 3;
    if (linear < kStart[map] || linear >= kStart[map] + kSize[map]) return false;
    offset = linear - kStart[map];
    return true;
}

uint8_t& VgaCard::planeByte(int plane, uint32_t offset) {
    return vram_[(offset * 4 + uint32_t(plane)) % vram_.size()];
}

uint8_t VgaCard::planeByte(int plane, uint32_t offset) const {
    return vram_[(offset * 4 + uint32_t(plane)) % vram_.size()];
}

void VgaCard::planarWrite(uint32_t offset, uint8_t value, uint8_t planeMask) {
    const uint8_t* gc = regs_.gc;
    int writeMode = gc[5] & 3;
    uint8_t bitMask = gc[8];
    uint8_t function = (gc[3] >> 3) & 3;
    uint8_t data[4];
    if (writeMode == 1) {  // the latches as they are
        for (int p = 0; p < 4; ++p) data[p] = regs_.latch[p];
    } else {
        uint8_t rotated = rotateRight(value, gc[3]);
        for (int p = 0; p < 4; ++p) {
            if (writeMode == 0)
                data[p] = (gc[1] & (1 << p)) ? ((gc[0] & (1 << p)) ? 0xFF : 0x00) : rotated;
            else if (writeMode == 2)
                data[p] = (value & (1 << p)) ? 0xFF : 0x00;
            else
                data[p] = (gc[0] & (1 << p)) ? 0xFF : 0x00;
        }
        if (writeMode == 3) bitMask &= rotated;
        for (int p = 0; p < 4; ++p) {
            uint8_t l = regs_.latch[p];
            switch (function) {
            case 1: data[p] &= l; break;
            case 2: data[p] |= l; break;
            case 3: data[p] ^= l; break;
            default: break;
            }
            data[p] = uint8_t((data[p] & bitMask) | (l & ~bitMask));
        }
    }
    for (int p = 0; p < 4; ++p) {
        if (planeMask & (1 << p)) planeByte(p, offset) = data[p];
    }
}

uint8_t VgaCard::planarRead(uint32_t offset) {
    for (int p = 0; p < 4; ++p) regs_.latch[p] = planeByte(p, offset);
    const uint8_t* gc = regs_.gc;
    if (!(gc[5] & 0x08)) return regs_.latch[gc[4] & 3];
    uint8_t result = 0xFF;  // read mode 1: bits whose colour matches GC 02h where GC 07h cares
    for (int p = 0; p < 4; ++p) {
        if (!(gc[7] & (1 << p))) continue;
        uint8_t want = (gc[2] & (1 << p)) ? 0xFF : 0x00;
        result &= uint8_t(~(regs_.latch[p] ^ want));
    }
    return result;
}

// While the window leaves A0000-AFFFF unmapped (the text modes map B8000
// alone), nothing answers there and reads give FFh, as on the hardware.
// CardConfig::unmappedA000Floats = false answers with plain RAM instead, as
// a PC that backs every empty page with memory does.
uint8_t* VgaCard::unmappedA000(uint32_t linear) {
    if (linear < 0xA0000 || linear >= 0xB0000 || unmappedA000_.empty()) return nullptr;
    return &unmappedA000_[linear - 0xA0000];
}

uint8_t VgaCard::memoryRead(uint32_t linear) {
    uint32_t offset;
    if (!windowOffset(linear, offset)) {
        uint8_t* ram = unmappedA000(linear);
        return ram ? *ram : 0xFF;
    }
    if (regs_.seq[4] & 0x08) {
        if (chain4Linear_) {
            if (offset >= chipset_->windowBytes()) return 0xFF;
            return vram_[(chipset_->readBase() + offset) % vram_.size()];
        }
        return planeByte(int(offset & 3), offset & 0xFFFC);
    }
    if (regs_.gc[5] & 0x10) {
        int plane = int((regs_.gc[4] & 2) | (offset & 1));
        return planeByte(plane, offset & ~1u);
    }
    return planarRead(offset);
}

void VgaCard::memoryWrite(uint32_t linear, uint8_t value) {
    uint32_t offset;
    if (!windowOffset(linear, offset)) {
        if (uint8_t* ram = unmappedA000(linear)) *ram = value;
        return;
    }
    uint8_t mapMask = regs_.seq[2] & 0x0F;
    if (regs_.seq[4] & 0x08) {
        if (chain4Linear_) {
            if (offset >= chipset_->windowBytes()) return;
            uint32_t at = (chipset_->writeBase() + offset) % vram_.size();
            if (mapMask & (1 << (at & 3))) vram_[at] = value;
            return;
        }
        int plane = int(offset & 3);
        if (mapMask & (1 << plane)) planeByte(plane, offset & 0xFFFC) = value;
        return;
    }
    if (regs_.gc[5] & 0x10) {
        uint8_t planes = mapMask & ((offset & 1) ? 0x0A : 0x05);
        for (int p = 0; p < 4; ++p) {
            if (planes & (1 << p)) planeByte(p, offset & ~1u) = value;
        }
        return;
    }
    planarWrite(offset, value, mapMask);
}

void VgaCard::clearMemory(const ModeTable& table) {
    if (table.model == MemoryModel::Text) {
        // 32K words of blank, light grey on black: 20h in plane 0, 07h in plane 1.
        for (uint32_t o = 0; o < 0x10000; o += 2) {
            planeByte(0, o) = 0x20;
            planeByte(1, o) = 0x07;
            planeByte(0, o + 1) = 0x20;
            planeByte(1, o + 1) = 0x07;
        }
        return;
    }
    std::fill(vram_.begin(), vram_.end(), 0);
}
