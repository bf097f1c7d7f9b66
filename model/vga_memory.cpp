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
#include "model/vga_card.h"

#include <string.h>

#include <algorithm>

namespace {
uint8_t rotateRight(uint8_t value, int count) {
    count &= 7;
    return count ? uint8_t((value >> count) | (value << (8 - count))) : value;
}

// The window of each memory map select (Graphics Controller 06h bits 2-3).
const uint32_t kWindowStart[4] = {0xA0000, 0xA0000, 0xB0000, 0xB8000};
const uint32_t kWindowSize[4] = {0x20000, 0x10000, 0x8000, 0x8000};
}  // namespace

bool VgaCard::windowOffset(uint32_t linear, uint32_t& offset) const {
    if (!(regs_.misc & 0x02)) return false;
    int map = (regs_.gc[6] >> 2) & 3;
    if (linear < kWindowStart[map] || linear >= kWindowStart[map] + kWindowSize[map]) return false;
    offset = linear - kWindowStart[map];
    return true;
}

uint32_t VgaCard::windowRoom(uint32_t offset) const {
    return kWindowSize[(regs_.gc[6] >> 2) & 3] - offset;
}

namespace {
// Where plane p's byte at plane offset o is in memory of `size` bytes that
// interleaves the planes.
inline uint32_t interleaved(int plane, uint32_t offset, size_t size) {
    size_t at = size_t(offset) * 4 + uint32_t(plane);
    return uint32_t(at < size ? at : at % size);
}

// The plain VGA's chain-4 mapping: CPU offset N is plane N & 3 at plane
// offset N & ~3, within the 64 KB the chained planes address.
inline uint32_t chained(uint32_t offset, size_t size) { return interleaved(int(offset & 3), offset & 0xFFFC, size); }
}  // namespace

uint8_t& VgaCard::planeByte(int plane, uint32_t offset) { return vram_[interleaved(plane, offset, vram_.size())]; }

uint8_t VgaCard::planeByte(int plane, uint32_t offset) const { return vram_[interleaved(plane, offset, vram_.size())]; }

// What write modes 0-3 put into each plane for one CPU byte, before the bit
// mask: depends only on the byte, the Graphics Controller and the latches,
// none of which a write changes. bitMask comes back as the write uses it
// (write mode 3 ANDs the rotated byte in).
void VgaCard::planarData(uint8_t value, uint8_t data[4], uint8_t& bitMask) const {
    const uint8_t* gc = regs_.gc;
    int writeMode = gc[5] & 3;
    bitMask = gc[8];
    uint8_t function = (gc[3] >> 3) & 3;
    if (writeMode == 1) {  // the latches as they are
        for (int p = 0; p < 4; ++p) data[p] = regs_.latch[p];
        bitMask = 0xFF;
        return;
    }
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
    }
}

// Write mode 0 without set/reset, rotation, logical function or bit mask:
// each enabled plane takes the CPU byte unchanged.
bool VgaCard::plainPlanarWrites() const {
    const uint8_t* gc = regs_.gc;
    return (gc[5] & 3) == 0 && (gc[1] & 0x0F) == 0 && (gc[3] & 0x1F) == 0 && gc[8] == 0xFF;
}

// The bit mask keeps the latch's bits where it is clear.
void VgaCard::planarStore(uint32_t offset, const uint8_t data[4], uint8_t bitMask, uint8_t planeMask) {
    for (int p = 0; p < 4; ++p) {
        if (planeMask & (1 << p))
            planeByte(p, offset) = uint8_t((data[p] & bitMask) | (regs_.latch[p] & ~bitMask));
    }
}

void VgaCard::planarWrite(uint32_t offset, uint8_t value, uint8_t planeMask) {
    uint8_t data[4];
    uint8_t bitMask;
    planarData(value, data, bitMask);
    planarStore(offset, data, bitMask, planeMask);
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
// alone), nothing answers there and reads give FFh, as on the hardware;
// CardConfig::unmappedA000Floats = false answers with plain RAM instead (a000_).
uint8_t VgaCard::memoryRead(uint32_t linear) {
    uint32_t offset;
    if (!windowOffset(linear, offset)) return a000_.read(linear);
    if (regs_.seq[4] & 0x08) {
        if (chain4Linear_) {
            if (offset >= chipset_->windowBytes()) return 0xFF;
            return vram_[(chipset_->readBase() + offset) % vram_.size()];
        }
        return vram_[chained(offset, vram_.size())];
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
        a000_.write(linear, value);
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
        if (mapMask & (1 << (offset & 3))) vram_[chained(offset, vram_.size())] = value;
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

// String writes: the window, the memory mode and the registers are looked
// up once for each stretch of the span inside the window, not once a byte;
// every byte lands where memoryWrite would put it. bytes(i) is the span's
// byte i; bytes.copy puts a stretch of them into memory at once.
template <class Bytes>
void VgaCard::writeSpan(uint32_t linear, uint32_t count, const Bytes& bytes) {
    uint32_t done = 0;
    while (done < count) {
        uint32_t offset;
        if (!windowOffset(linear + done, offset)) {
            memoryWrite(linear + done, bytes(done));
            ++done;
            continue;
        }
        uint32_t n = std::min(count - done, windowRoom(offset));
        if ((regs_.seq[4] & 0x08) && chain4Linear_) writePacked(offset, n, bytes, done);
        else if (regs_.seq[4] & 0x08) writeChained(offset, n, bytes, done);
        else if (regs_.gc[5] & 0x10) writeOddEven(offset, n, bytes, done);
        else if (plainPlanarWrites()) writePlainPlanar(offset, n, bytes, done);
        else writePlanar(offset, n, bytes, done);
        done += n;
    }
}

// Packed super VGA bytes: linear from the write bank, as far as the chip
// decodes the window.
template <class Bytes>
void VgaCard::writePacked(uint32_t offset, uint32_t n, const Bytes& bytes, uint32_t from) {
    uint8_t mapMask = regs_.seq[2] & 0x0F;
    uint32_t size = uint32_t(vram_.size());
    uint32_t decoded = chipset_->windowBytes();
    uint32_t m = offset < decoded ? std::min(n, decoded - offset) : 0;
    uint32_t at = (chipset_->writeBase() + offset) % size;
    for (uint32_t i = 0; i < m;) {
        uint32_t piece = std::min(m - i, size - at);
        if (mapMask == 0x0F) {
            bytes.copy(&vram_[at], from + i, piece);
        } else {
            for (uint32_t k = 0; k < piece; ++k)
                if (mapMask & (1 << ((at + k) & 3))) vram_[at + k] = bytes(from + i + k);
        }
        i += piece;
        at = 0;
    }
}

// Chain-4 (mode 13h on the plain VGA): byte N into plane N & 3, where the
// map mask enables that plane.
template <class Bytes>
void VgaCard::writeChained(uint32_t offset, uint32_t n, const Bytes& bytes, uint32_t from) {
    // The memory's start and size held apart: byte stores could change them.
    uint8_t mapMask = regs_.seq[2] & 0x0F;
    uint8_t* memory = vram_.data();
    size_t size = vram_.size();
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t o = offset + i;
        if (mapMask & (1 << (o & 3))) memory[chained(o, size)] = bytes(from + i);
    }
}

// Odd/even (the text modes): address bit 0 picks plane 0/2 or 1/3.
template <class Bytes>
void VgaCard::writeOddEven(uint32_t offset, uint32_t n, const Bytes& bytes, uint32_t from) {
    uint8_t mapMask = regs_.seq[2] & 0x0F;
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t o = offset + i;
        uint8_t planes = mapMask & ((o & 1) ? 0x0A : 0x05);
        for (int p = 0; p < 4; ++p)
            if (planes & (1 << p)) planeByte(p, o & ~1u) = bytes(from + i);
    }
}

// Write mode 0 with nothing to change the byte: it goes as it is into every
// plane the map mask enables.
template <class Bytes>
void VgaCard::writePlainPlanar(uint32_t offset, uint32_t n, const Bytes& bytes, uint32_t from) {
    uint8_t mapMask = regs_.seq[2] & 0x0F;
    bool wraps = uint64_t(offset + n) * 4 > vram_.size();
    for (int p = 0; p < 4; ++p) {
        if (!(mapMask & (1 << p))) continue;
        if (wraps) {
            for (uint32_t i = 0; i < n; ++i) planeByte(p, offset + i) = bytes(from + i);
            continue;
        }
        uint8_t* plane = &planeByte(p, offset);
        for (uint32_t i = 0; i < n; ++i) plane[size_t(i) * 4] = bytes(from + i);
    }
}

// Planar through the write modes: what they make of a byte is worked out
// once for each new byte value (a fill has one).
template <class Bytes>
void VgaCard::writePlanar(uint32_t offset, uint32_t n, const Bytes& bytes, uint32_t from) {
    uint8_t mapMask = regs_.seq[2] & 0x0F;
    uint8_t data[4], kept[4];
    uint8_t bitMask = 0;
    int last = -1;
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t value = bytes(from + i);
        if (value != last) {
            planarData(value, data, bitMask);
            for (int p = 0; p < 4; ++p) kept[p] = uint8_t((data[p] & bitMask) | (regs_.latch[p] & ~bitMask));
            last = value;
        }
        for (int p = 0; p < 4; ++p)
            if (mapMask & (1 << p)) planeByte(p, offset + i) = kept[p];
    }
}

namespace {
// The bytes of a string write: byte i, and n of them from i on into memory.
struct FillBytes {
    uint8_t value;
    uint8_t operator()(uint32_t) const { return value; }
    void copy(uint8_t* to, uint32_t, uint32_t n) const { memset(to, value, n); }
};
struct BlockBytes {
    const uint8_t* bytes;
    uint8_t operator()(uint32_t i) const { return bytes[i]; }
    void copy(uint8_t* to, uint32_t i, uint32_t n) const { memcpy(to, bytes + i, n); }
};
}  // namespace

void VgaCard::memoryFill(uint32_t linear, uint8_t value, uint32_t count) {
    writeSpan(linear, count, FillBytes{value});
}

void VgaCard::memoryWriteBlock(uint32_t linear, const uint8_t* bytes, uint32_t count) {
    writeSpan(linear, count, BlockBytes{bytes});
}

void VgaCard::clearMemory(const ModeTable& table) {
    if (table.model == MemoryModel::Text) {
        // 32K words of blank, light grey on black: 20h in plane 0, 07h in plane 1.
        // Two offsets a 64-bit word (planes 0-3 of each); planes 2 and 3
        // keep what they hold.
        uint8_t* at = vram_.data();
        for (uint32_t o = 0; o < 0x10000; o += 2, at += 8) {
            uint64_t word;
            memcpy(&word, at, 8);
            word = (word & 0xFFFF0000FFFF0000ull) | 0x0000072000000720ull;
            memcpy(at, &word, 8);
        }
        return;
    }
    memset(vram_.data(), 0, vram_.size());
}
