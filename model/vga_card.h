// The VGA and EGA of the model PC: one register core (Miscellaneous Output,
// Input Status 1, Attribute Controller, Sequencer, Graphics Controller, DAC,
// CRTC), 4-plane video memory, a video BIOS, and a seam where a super VGA
// chipset (bank registers, extra ports, its own ROM texts and BIOS modes) or
// a VESA BIOS plugs in. The member functions live in one file per register
// block: vga_misc_status.cpp, vga_attribute.cpp, vga_sequencer.cpp,
// vga_graphics.cpp, vga_dac.cpp, vga_crtc.cpp, vga_memory.cpp, vga_bios.cpp,
// vga_modes.cpp, vga_render.cpp; the EGA specifics in ega_card.cpp.
#pragma once

#include <stdint.h>

#include <memory>
#include <unordered_map>
#include <vector>

#include "model/card_config.h"
#include "model/clock.h"
#include "model/unmapped_a000.h"
#include "model/video_card.h"

class VgaCard;

// How the CPU window and the picture of a BIOS mode use video memory.
enum class MemoryModel : uint8_t {
    Text,    // odd/even: characters in plane 0, attributes in plane 1
    Cga2,    // 640x200 two colours, plane 0, CGA line interleave
    Planar,  // four planes, one bit per pixel in each
    Chain4,  // mode 13h: one byte per pixel, planes chained by address bits 0-1
    Packed,  // super VGA 256 colours: one byte per pixel, linear, through a bank
};

enum class DefaultDac : uint8_t { Ega64, Cga64, Vga256 };

// The register load of one BIOS mode, in register order.
struct ModeTable {
    uint16_t mode;
    uint16_t width, height;   // pixels; text modes: the character cell grid times the cell
    MemoryModel model;
    uint8_t columns, rows, charHeight;
    uint8_t misc;
    uint8_t seq[4];           // Sequencer 01h-04h
    uint8_t crtc[25];         // CRTC 00h-18h
    uint8_t attr[20];         // Attribute 00h-13h (14h colour select is 00)
    uint8_t gc[9];            // Graphics Controller 00h-08h
    DefaultDac dac;
    uint16_t pitch;           // Packed: bytes per line; others 0 (from CRTC 13h)
};

// A super VGA chip beside the standard registers. Each hook answers true
// when the chip decodes that index or port; otherwise the standard core
// treats it (reads 0 for unknown indices, 0xFF for unknown ports).
class Chipset {
public:
    explicit Chipset(VgaCard& card) : card_(card) {}
    virtual ~Chipset() = default;

    virtual bool seqWrite(uint8_t index, uint8_t value) { (void)index; (void)value; return false; }
    virtual bool seqRead(uint8_t index, uint8_t& value) { (void)index; (void)value; return false; }
    virtual bool gcWrite(uint8_t index, uint8_t value) { (void)index; (void)value; return false; }
    virtual bool gcRead(uint8_t index, uint8_t& value) { (void)index; (void)value; return false; }
    virtual bool crtcWrite(uint8_t index, uint8_t value) { (void)index; (void)value; return false; }
    virtual bool crtcRead(uint8_t index, uint8_t& value) { (void)index; (void)value; return false; }
    virtual bool attrWrite(uint8_t index, uint8_t value) { (void)index; (void)value; return false; }
    virtual bool attrRead(uint8_t index, uint8_t& value) { (void)index; (void)value; return false; }
    virtual bool portWrite(uint16_t port, uint8_t value) { (void)port; (void)value; return false; }
    virtual bool portRead(uint16_t port, uint8_t& value) { (void)port; (void)value; return false; }
    // Input Status 1 as the chip changes it.
    virtual uint8_t status1(uint8_t standard) const { return standard; }

    // Where the 64 KB CPU window at A000 starts in video memory in the
    // chained (256-colour) modes, for reads and for writes; and how many
    // bytes of the window the chip decodes.
    virtual uint32_t readBase() const { return 0; }
    virtual uint32_t writeBase() const { return 0; }
    virtual uint32_t windowBytes() const { return 0x10000; }

    // The chip's texts in the video ROM (the core has put 55 AA there).
    virtual void fillRom(std::vector<uint8_t>& rom) const { (void)rom; }
    // The chip BIOS's own modes (the 640x480x256 one), or nullptr.
    virtual const ModeTable* findMode(uint16_t mode) const { (void)mode; return nullptr; }
    // What the chip BIOS does to its own registers after a mode set.
    virtual void afterModeSet(uint16_t mode) { (void)mode; }
    // Interrupt 0x10 functions beyond the VGA BIOS (VBE); true when handled.
    virtual bool biosCall(Registers& registers) { (void)registers; return false; }
    virtual bool farCall(uint32_t linear, Registers& registers) { (void)linear; (void)registers; return false; }
    // The mode byte that the BIOS keeps at 0040:0049 for a mode (VBE mode
    // numbers do not fit in it).
    virtual uint8_t biosDataMode(uint16_t mode) const { return uint8_t(mode); }

protected:
    VgaCard& card_;
};

std::unique_ptr<Chipset> makeParadiseChipset(VgaCard& card, const CardConfig& config);
std::unique_ptr<Chipset> makeAtiChipset(VgaCard& card, const CardConfig& config);
std::unique_ptr<Chipset> makeTridentChipset(VgaCard& card, const CardConfig& config);
std::unique_ptr<Chipset> makeTsengChipset(VgaCard& card, const CardConfig& config);
std::unique_ptr<Chipset> makeOakChipset(VgaCard& card, const CardConfig& config);
std::unique_ptr<Chipset> makeVesaBios(VgaCard& card, const CardConfig& config);

// The register file of the core. Public so that chipsets and tests can look.
struct VgaRegisters {
    uint8_t misc = 0x67;
    uint8_t seqIndex = 0;
    uint8_t seq[5] = {0x03, 0x00, 0x03, 0x00, 0x02};
    uint8_t gcIndex = 0;
    uint8_t gc[9] = {0, 0, 0, 0, 0, 0x10, 0x0E, 0, 0xFF};
    uint8_t crtcIndex = 0;
    uint8_t crtc[0x19] = {};
    uint8_t attrIndex = 0x20;      // the last index byte, PAS (bit 5) included
    bool attrData = false;         // flip-flop: the next 3C0 write is data
    uint8_t attr[0x15] = {};
    uint8_t dac[256][3] = {};
    uint8_t dacLatch[3] = {};
    uint8_t pelMask = 0xFF;
    uint8_t dacWriteIndex = 0;
    uint8_t dacReadIndex = 0;
    uint8_t dacComponent = 0;      // 0 red, 1 green, 2 blue of the entry in progress
    uint8_t dacState = 0;          // 3C7 read: 0 after a 3C8 write, 3 after a 3C7 write
    uint8_t latch[4] = {};
};

class VgaCard : public VideoCard {
public:
    // Ega: write-only registers, no DAC; Mcga: the VGA register core behind
    // the MCGA's BIOS (modes 0-6, 11h, 13h) and its always-mapped 64 KB at
    // A0000; Vga: the VGA and every super VGA.
    enum class Family { Ega, Mcga, Vga };
    VgaCard(Family family, const CardConfig& config);
    ~VgaCard() override;

    void attach(Machine& machine) override;
    uint8_t portRead(uint16_t port) override;
    void portWrite(uint16_t port, uint8_t value) override;
    uint8_t memoryRead(uint32_t linear) override;
    void memoryWrite(uint32_t linear, uint8_t value) override;
    void memoryFill(uint32_t linear, uint8_t value, uint32_t count) override;
    void memoryWriteBlock(uint32_t linear, const uint8_t* bytes, uint32_t count) override;
    uint8_t romRead(uint32_t offset) override;
    void videoBios(Registers& registers) override;
    bool farCall(uint32_t linear, Registers& registers) override;
    int currentMode() const override { return mode_; }
    ScreenImage screen() const override;
    bool dacEntry(int index, uint8_t rgb[3]) const override;

    // ---- For chipsets, the VESA BIOS and tests ---------------------------
    bool isEga() const { return family_ == Family::Ega; }
    bool isMcga() const { return family_ == Family::Mcga; }
    VgaRegisters& regs() { return regs_; }
    const VgaRegisters& regs() const { return regs_; }
    // A0000-AFFFF where the window does not map it (text modes): empty
    // (nothing answers) unless plain RAM answers there.
    const std::vector<uint8_t>& unmappedA000Ram() const { return a000_.ram(); }
    // Plane p, offset o at [o * 4 + p]; written only through the card.
    const std::vector<uint8_t>& videoMemory() const { return vram_; }
    // For tests: a byte put straight into video memory, past the registers
    // (at in videoMemory()'s order, wrapping round its size).
    void storeVideoByte(uint32_t at, uint8_t value) { vram_[at % vram_.size()] = value; }
    uint32_t videoMemoryBytes() const { return uint32_t(vram_.size()); }
    // A time source when the card runs without a machine (tests).
    void useClock(const Clock* clock) { clock_ = clock; }
    // Low memory (BIOS data area, caller buffers): the machine's, or without
    // a machine a scratch megabyte of the card's own.
    uint8_t guestRead(uint32_t linear);
    void guestWrite(uint32_t linear, uint8_t value);
    void guestWrite16(uint32_t linear, uint16_t value);
    // Sets a mode from its table as the BIOS does; keepMemory: bit 7 of AL.
    void setMode(const ModeTable& table, bool keepMemory);
    // The geometry of packed modes that the VESA BIOS sets with its own pitch.
    void setPackedPitch(uint16_t pitch) { pitch_ = pitch; }
    const ModeTable* findMode(uint16_t mode) const;
    uint16_t crtcBase() const { return (regs_.misc & 1) ? 0x3D4 : 0x3B4; }

private:
    // Port blocks (vga_*.cpp)
    uint8_t status1Read();
    void attrWrite(uint8_t value);
    uint8_t attrDataRead() const;
    void seqWrite(uint8_t value);
    uint8_t seqRead();
    void gcWrite(uint8_t value);
    uint8_t gcRead();
    void crtcWrite(uint8_t value);
    uint8_t crtcRead();
    void dacPortWrite(uint16_t port, uint8_t value);
    uint8_t dacPortRead(uint16_t port);
    bool standardRead(uint16_t port, uint8_t& value);
    bool standardWrite(uint16_t port, uint8_t value);
    // Memory (vga_memory.cpp)
    bool windowOffset(uint32_t linear, uint32_t& offset) const;
    uint32_t windowRoom(uint32_t offset) const;  // window bytes from offset to its end
    // String writes, one helper per memory mode (bytes(from + i) goes to
    // window offset + i).
    template <class Bytes> void writeSpan(uint32_t linear, uint32_t count, const Bytes& bytes);
    template <class Bytes> void writePacked(uint32_t offset, uint32_t n, const Bytes& bytes, uint32_t from);
    template <class Bytes> void writeChained(uint32_t offset, uint32_t n, const Bytes& bytes, uint32_t from);
    template <class Bytes> void writeOddEven(uint32_t offset, uint32_t n, const Bytes& bytes, uint32_t from);
    template <class Bytes> void writePlainPlanar(uint32_t offset, uint32_t n, const Bytes& bytes, uint32_t from);
    template <class Bytes> void writePlanar(uint32_t offset, uint32_t n, const Bytes& bytes, uint32_t from);
    void planarData(uint8_t value, uint8_t data[4], uint8_t& bitMask) const;
    bool plainPlanarWrites() const;
    void planarStore(uint32_t offset, const uint8_t data[4], uint8_t bitMask, uint8_t planeMask);
    uint8_t& planeByte(int plane, uint32_t offset);
    uint8_t planeByte(int plane, uint32_t offset) const;
    void planarWrite(uint32_t offset, uint8_t value, uint8_t planeMask);
    uint8_t planarRead(uint32_t offset);
    void clearMemory(const ModeTable& table);
    // BIOS (vga_bios.cpp)
    void paletteFunctions(Registers& r);
    void functionalityInfo(Registers& r);
    uint8_t displayCombination() const;  // BL of AX=1A00h
    uint8_t egaSwitches() const;         // CL of AH=12h BL=10h, BDA 0088h
    void writeBiosData(const ModeTable& table, bool keepMemory);
    void loadDefaultDac(DefaultDac kind);
    // Rendering (vga_render.cpp)
    uint32_t attributeColour(uint8_t pixel) const;
    uint32_t dacColour(uint8_t index) const;
    uint64_t now() const;

    Family family_;
    CardConfig config_;
    VgaRegisters regs_;
    std::vector<uint8_t> vram_;    // plane p, offset o at vram_[o * 4 + p]
    UnmappedA000 a000_;            // A0000-AFFFF while the window leaves it unmapped
    std::vector<uint8_t> rom_;
    // Low memory without a machine: the bytes written so far, 0 elsewhere
    // (a card is built before it is plugged in, and its mode set writes
    // the BIOS data area).
    std::unordered_map<uint32_t, uint8_t> scratch_;
    std::unique_ptr<Chipset> chipset_;
    const Clock* clock_ = nullptr;
    const ModeTable* table_ = nullptr;
    uint16_t mode_ = 3;
    uint16_t pitch_ = 0;
    bool chain4Linear_ = false;    // super VGA chips keep chain-4 bytes linear
};

// The standard mode tables (vga_modes.cpp) and the EGA ones (ega_card.cpp).
const ModeTable* findVgaMode(uint16_t mode);
const ModeTable* findEgaMode(uint16_t mode);
// The 640x480x256 packed load that the super VGA BIOSes use, under their
// own mode numbers.
ModeTable packedModeTable(uint16_t mode, uint16_t width, uint16_t height, uint16_t pitch);
// The default DAC contents, 6-bit.
void defaultDacEntry(DefaultDac kind, int index, uint8_t rgb[3]);
