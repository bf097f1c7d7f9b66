// The super VGA cards of the PC model: each chipset's bank registers as the
// chip decodes them, the signs that tell the cards apart, and the VESA BIOS
// with its knobs.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "model/card_config.h"
#include "model/machine.h"
#include "model/vga_card.h"

namespace {

// Builds a machine around one card, drives it through ports, memory and BIOS calls, then checks
// the outcome in video memory, in registers read back or on the rendered screen. Pc joins the
// machine to its card; Vbe wraps a Pc with VESA knobs and reads the BIOS's result blocks from RAM
// at 30000h. The bank test sets the mode first, then runs the chip's select sequence, then writes
// through the window at A000. Word writes to an index port carry the index in the low byte and the
// value in the high byte. A card under test gets a new Pc, so locks and registers start from
// power-on.
struct Pc {
    explicit Pc(const CardConfig& config) : machine(makeVgaFamilyCard(config)), card(machine.card()) {}
    explicit Pc(CardKind kind) : Pc(configFor(kind)) {}
    static CardConfig configFor(CardKind kind) {
        CardConfig config;
        config.kind = kind;
        return config;
    }
    void bios(Registers& r) { card.videoBios(r); }
    void setMode(uint16_t mode) {
        Registers r;
        r.ax = mode;
        bios(r);
    }
    void out(uint16_t port, uint8_t value) { machine.out8(port, value); }
    void outw(uint16_t port, uint16_t value) { machine.out16(port, value); }
    uint8_t in(uint16_t port) { return machine.in8(port); }
    // Leaves the index selected, so a following write to port + 1 reaches the same register. The
    // read itself can matter too: trident() calls this only for its effect on the chip.
    uint8_t indexed(uint16_t port, uint8_t index) {
        out(port, index);
        return in(uint16_t(port + 1));
    }
    VgaCard& vga() { return static_cast<VgaCard&>(card); }
    // Takes a video memory offset as a pixel number, which holds only at one byte per pixel with a
    // pitch equal to the width. There is no bounds check: 640 x 480 ends at 4B000h, so a full bank
    // 4 or above would run past it.
    uint32_t pixelAt(uint32_t linear) {
        ScreenImage image = card.screen();
        return image.pixels[linear];
    }
    // Must stay declared before card, because members are initialised in this order and card is
    // bound to what machine.card() returns.
    Machine machine;
    VideoCard& card;
};

// Each chipset's bank sequence, as a program drives it: bank n into the
// 64 KB window at A000.
struct BankCase {
    const char* name;
    CardKind kind;
    uint16_t mode;
    int bank;
    std::function<void(Pc&, int)> select;
    int expectedBank;  // where the window lands
};

// The first word writes 05h to register 0Fh, which unlocks register 09h; without it the bank write
// is dropped, as the "paradise locked" case shows. The bank goes in the high nibble, in 4 KB
// steps: bank 4 gives 40h, and 40h x 4 KB is 40000h.
void paradise(Pc& pc, int n) {
    pc.outw(0x3CE, 0x050F);
    pc.outw(0x3CE, uint16_t(0x09 | ((n & 0x0F) * 0x10) << 8));
}
// Takes the index port from the word at C000:0010 in the card's ROM. The bank fills bits 1-4 of
// register B2h and the mask E1h keeps the other bits; bank 3 adds 06h. A bank above 15 would spill
// into bit 5.
void ati(Pc& pc, int n) {
    uint16_t port = pc.machine.read16(0xC0010);
    uint8_t v = pc.indexed(port, 0xB2);
    pc.outw(port, uint16_t(0xB2 | ((v & 0xE1) | (n * 2)) << 8));
}
// Reading register 0Bh switches the chip to the mode in which 0Eh selects the bank; the "trident
// old mode" case leaves it out and stays at bank 0. Bit 1 is sent inverted, so bank 3 goes out as
// 01h and bank 0 as 02h.
void trident(Pc& pc, int n) {
    pc.indexed(0x3C4, 0x0B);
    pc.outw(0x3C4, uint16_t(0x0E | (n ^ 0x02) << 8));
}
// The writes to 3BF and 3D8 are the key that must come before 3CD takes a value. Multiplying by
// 11h puts the bank in both nibbles, so reads and writes use the same bank: bank 3 gives 33h.
void tseng(Pc& pc, int n) {
    pc.out(0x3BF, 0x03);
    pc.out(0x3D8, 0xA0);
    pc.out(0x3CD, uint8_t((n & 0x0F) * 0x11));
}
// Register 11h gets the bank in both nibbles, so bank 4 goes out as the word 4411h.
void oak(Pc& pc, int n) { pc.outw(0x3DE, uint16_t(0x11 | ((n & 0x0F) * 0x11) << 8)); }

TEST(ModelSvga, BankRegistersMapTheWindow) {
    const BankCase cases[] = {
        {"paradise", CardKind::Paradise, 0x5F, 4, paradise, 4},
        {"paradise locked", CardKind::Paradise, 0x5F, 4,
         [](Pc& pc, int n) { pc.outw(0x3CE, uint16_t(0x09 | (n * 0x10) << 8)); }, 0},
        {"ati", CardKind::Ati, 0x62, 3, ati, 3},
        {"trident bank 0", CardKind::Trident, 0x5D, 0, trident, 0},
        {"trident", CardKind::Trident, 0x5D, 3, trident, 3},
        {"trident old mode", CardKind::Trident, 0x5D, 3,
         [](Pc& pc, int n) { pc.outw(0x3C4, uint16_t(0x0E | (n ^ 0x02) << 8)); }, 0},
        {"tseng", CardKind::Tseng, 0x2E, 3, tseng, 3},
        {"tseng without key", CardKind::Tseng, 0x2E, 3,
         [](Pc& pc, int n) { pc.out(0x3CD, uint8_t(n * 0x11)); }, 0},
        {"oak", CardKind::Oak, 0x53, 4, oak, 4},
    };
    for (const BankCase& c : cases) {
        Pc pc(c.kind);
        pc.setMode(c.mode);
        EXPECT_EQ(pc.card.currentMode(), c.mode) << c.name;
        ScreenImage image = pc.card.screen();
        // The size is asserted, not just expected, because pixelAt below indexes the image without
        // a check.
        ASSERT_EQ(image.width, 640) << c.name;
        ASSERT_EQ(image.height, 480) << c.name;
        c.select(pc, c.bank);
        pc.machine.write8(0xA0000 + 0x1234, 0x0F);
        uint32_t at = uint32_t(c.expectedBank) * 0x10000 + 0x1234;
        EXPECT_EQ(pc.vga().videoMemory()[at], 0x0F) << c.name;
        // Reads back through the window, so the read bank has to match the write bank as well.
        EXPECT_EQ(pc.machine.read8(0xA0000 + 0x1234), 0x0F) << c.name;
        EXPECT_EQ(pc.pixelAt(at), 0xFFFFFFu) << c.name;
    }
}

TEST(ModelSvga, ChipRegistersReadBackAsTheChipsDo) {
    Pc ati(CardKind::Ati);
    ati.setMode(0x62);
    ati.outw(0x1CE, 0xFFB2);
    ati.out(0x1CE, 0xBE);
    ati.out(0x1CF, 0x08);  // dual-bank: read bank from bits 5-7 and 0
    // The value is 45h: bits 1-4 hold write bank 2, bits 5-7 hold 2, and bit 0 adds 8 to the read
    // bank.
    ati.outw(0x1CE, uint16_t(0xB2 | (0x40 | 0x01 | (2 << 1)) << 8));  // write bank 2, read bank 8 + 2
    ati.machine.write8(0xA0010, 0x33);
    EXPECT_EQ(ati.vga().videoMemory()[0x20010], 0x33);
    // Stored directly, past the bank logic, at bank 10 x 64 KB + 10h. This is an offset in video
    // memory, not the CPU address A0010h.
    ati.vga().storeVideoByte(0xA0010, 0x44);
    EXPECT_EQ(ati.machine.read8(0xA0010), 0x44);

    Pc trident(CardKind::Trident);
    trident.indexed(0x3C4, 0x0B);
    // Writes 00h and reads back 02h, so a program that saves this register must flip bit 1 before
    // writing it back.
    trident.outw(0x3C4, 0x000E);
    EXPECT_EQ(trident.indexed(0x3C4, 0x0E), 0x02) << "Seq 0Eh keeps bit 1 inverted";

    Pc paradise(CardKind::Paradise);
    EXPECT_EQ(paradise.indexed(0x3CE, 0x0F), 0x00);
    // The same word is sent before and after the unlock, so only the lock can explain the
    // different results.
    paradise.outw(0x3CE, 0x4009);
    EXPECT_EQ(paradise.indexed(0x3CE, 0x09), 0x00) << "locked at power-on";
    paradise.outw(0x3CE, 0x050F);
    paradise.outw(0x3CE, 0x4009);
    EXPECT_EQ(paradise.indexed(0x3CE, 0x09), 0x40);
    paradise.setMode(0x5F);
    EXPECT_EQ(paradise.indexed(0x3CE, 0x09), 0x00) << "the mode set zeroes PR0A";
    EXPECT_EQ(paradise.indexed(0x3CE, 0x0F), 0x05) << "and puts back PR5";

    Pc tseng(CardKind::Tseng);
    tseng.setMode(0x2E);
    tseng.out(0x3BF, 0x03);
    tseng.out(0x3D8, 0xA0);
    tseng.out(0x3CD, 0x5A);
    EXPECT_EQ(tseng.in(0x3CD), 0x5A);  // write bank 10, read bank 5
    tseng.machine.write8(0xA0000, 0x77);
    // A0000h here is write bank 10 x 64 KB in video memory; it only happens to equal the CPU
    // address written above.
    EXPECT_EQ(tseng.vga().videoMemory()[0xA0000], 0x77);
    tseng.vga().storeVideoByte(0x50000, 0x66);
    EXPECT_EQ(tseng.machine.read8(0xA0000), 0x66);
}

// The signs that the probe of a viewer looks for, card by card.
TEST(ModelSvga, EachCardCarriesItsOwnSigns) {
    struct Signs {
        CardKind kind;
        bool paradiseRom, atiRom;
        // Values read back after the probe: FFh at 3DE means that no register answers there.
        uint8_t seq0B, oak3DE;
        bool attr16Kept, crtc33Kept;
    };
    const Signs cases[] = {
        {CardKind::Vga, false, false, 0x00, 0xFF, false, false},
        {CardKind::Paradise, true, false, 0x00, 0xFF, false, false},
        {CardKind::Ati, false, true, 0x00, 0xFF, false, false},
        {CardKind::Trident, false, false, 0x03, 0xFF, false, false},
        {CardKind::Tseng, false, false, 0x00, 0xFF, true, true},
        {CardKind::Oak, false, false, 0x00, 0x5A, false, false},
        {CardKind::Vesa, false, false, 0x00, 0xFF, false, false},
    };
    auto romText = [](Pc& pc, uint32_t offset, const std::string& text) {
        for (size_t i = 0; i < text.size(); ++i) {
            if (pc.machine.read8(0xC0000 + offset + uint32_t(i)) != uint8_t(text[i])) return false;
        }
        return true;
    };
    for (const Signs& c : cases) {
        Pc pc(c.kind);
        const char* name = cardKindName(c.kind);
        Registers r;
        // The call fills a buffer at ES, so ES points to free RAM. AL = 1Bh on return shows that
        // the BIOS knows the function.
        r.ax = 0x1B00;
        r.es = 0x2000;
        pc.bios(r);
        EXPECT_EQ(r.al(), 0x1B) << name;
        EXPECT_EQ(romText(pc, 0x7D, "VGA="), c.paradiseRom) << name;
        EXPECT_EQ(romText(pc, 0x31, "761295520"), c.atiRom) << name;
        EXPECT_EQ(pc.machine.read16(0xC0010), c.atiRom ? 0x01CE : 0) << name;
        EXPECT_EQ(romText(pc, 0x75, " Tseng "), c.kind == CardKind::Tseng) << name;
        EXPECT_EQ(romText(pc, 0x08, "OAK VGA"), c.kind == CardKind::Oak) << name;
        EXPECT_EQ(pc.indexed(0x3C4, 0x0B), c.seq0B) << name;
        pc.out(0x3DE, 0x1A);
        EXPECT_EQ(pc.in(0x3DE), c.oak3DE) << name;
        // Attribute 16h, addressed as 36h, toggled in bit 4; CRTC 33h in bits 0-3.
        pc.in(0x3DA);
        pc.out(0x3C0, 0x36);
        // The read of 3DA made 3C0 expect an index, and reading 3C1 does not move the flip-flop,
        // so the next write to 3C0 is data. 36h is index 16h with bit 5 set, which keeps the
        // display on.
        uint8_t old = pc.in(0x3C1);
        pc.out(0x3C0, old ^ 0x10);
        pc.in(0x3DA);
        pc.out(0x3C0, 0x36);
        EXPECT_EQ(pc.in(0x3C1) != old, c.attr16Kept) << name;
        // Leaves 33h selected, so the two accesses to 3D5 below reach the same register.
        uint8_t old33 = pc.indexed(0x3D4, 0x33);
        pc.out(0x3D5, old33 ^ 0x0F);
        EXPECT_EQ(pc.in(0x3D5) != old33, c.crtc33Kept) << name;
        Registers vbe;
        vbe.ax = 0x4F00;
        vbe.es = 0x2000;
        pc.bios(vbe);
        EXPECT_EQ(vbe.ax == 0x004F, c.kind == CardKind::Vesa) << name;
    }
}

TEST(ModelSvga, CardVariantKnobs) {
    CardConfig config;
    config.kind = CardKind::Oak;
    config.sequencer0BId = 0x02;
    Pc oak(config);
    EXPECT_EQ(oak.indexed(0x3C4, 0x0B), 0x02);
    config.kind = CardKind::Tseng;
    // config is reused from card to card, so the Oak's identification value must be taken out
    // again.
    config.sequencer0BId = -1;
    config.tsengCrtc33Bits = 0xF0;
    Pc tseng(config);
    // Only the bits in the knob's mask are kept: 0Fh AND F0h reads back as 00h, FFh AND F0h as
    // F0h.
    tseng.outw(0x3D4, 0x0F33);
    EXPECT_EQ(tseng.indexed(0x3D4, 0x33), 0x00);
    tseng.outw(0x3D4, 0xFF33);
    EXPECT_EQ(tseng.indexed(0x3D4, 0x33), 0xF0);
    config.kind = CardKind::Paradise;
    config.videoMemoryKb = 256;
    Pc small(config);
    // Asked for 256 KB, the Paradise card still comes with 512 KB.
    EXPECT_EQ(small.vga().videoMemoryBytes(), 512u * 1024);
}

// ---- VESA --------------------------------------------------------------------

struct Vbe {
    explicit Vbe(const VesaKnobs& knobs) : pc(config(knobs)) {}
    static CardConfig config(const VesaKnobs& knobs) {
        CardConfig c;
        c.kind = CardKind::Vesa;
        c.vesa = knobs;
        return c;
    }
    // Starts from fresh registers, so only the arguments and ES reach the BIOS. The 4F00h and
    // 4F01h calls both fill the block at 30000h, so read the mode list before asking for mode
    // information.
    Registers call(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
        Registers r;
        r.ax = ax;
        r.bx = bx;
        r.cx = cx;
        r.dx = dx;
        r.es = 0x3000;
        pc.bios(r);
        return r;
    }
    uint16_t block16(uint32_t offset) { return pc.machine.read16(0x30000 + offset); }
    // Follows the far pointer in the information block, offset at 0Eh and segment at 10h, so 4F00h
    // must have been called first. limit ends the walk when the list has no FFFFh; a result of
    // exactly limit entries means none was met.
    std::vector<uint16_t> modeList(size_t limit) {
        uint32_t at = linearAddress(block16(0x10), block16(0x0E));
        std::vector<uint16_t> list;
        for (size_t i = 0; i < limit; ++i) {
            uint16_t mode = pc.machine.read16(at + uint32_t(2 * i));
            if (mode == 0xFFFF) break;
            list.push_back(mode);
        }
        return list;
    }
    Pc pc;
};

TEST(ModelVesa, InfoBlockAndModeList) {
    Vbe vbe{VesaKnobs{}};
    EXPECT_EQ(vbe.call(0x4F00).ax, 0x004F);
    EXPECT_EQ(vbe.pc.machine.read8(0x30000), 'V');
    EXPECT_EQ(vbe.pc.machine.read8(0x30003), 'A');
    EXPECT_EQ(vbe.block16(0x04), 0x0102);
    EXPECT_EQ(vbe.block16(0x12), 16);  // 1 MB in 64 KB blocks
    EXPECT_EQ(vbe.modeList(100), (std::vector<uint16_t>{0x0100, 0x0101, 0x0103}));

    VesaKnobs without;
    without.listHas0101 = false;
    Vbe other(without);
    other.call(0x4F00);
    EXPECT_EQ(other.modeList(100), (std::vector<uint16_t>{0x0100, 0x0103}));
    // A mode left out of the list is also refused here: AL = 4Fh says the function exists, AH =
    // 01h that it failed.
    EXPECT_EQ(other.call(0x4F01, 0, 0x0101).ax, 0x014F);

    VesaKnobs unterminated;
    unterminated.listTerminated = false;
    Vbe endless(unterminated);
    endless.call(0x4F00);
    EXPECT_EQ(endless.block16(0x10), 0xC000);
    // Counts the words from the list to the end of its segment; a list at offset 0200h would give
    // FE00h / 2 = 32512.
    size_t toSegmentEnd = (0x10000 - endless.block16(0x0E)) / 2;
    EXPECT_EQ(endless.modeList(toSegmentEnd).size(), toSegmentEnd) << "no FFFFh up to the end of the segment";

    VesaKnobs failing;
    failing.infoFails = true;
    Vbe fails(failing);
    EXPECT_EQ(fails.call(0x4F00).ax, 0x014F);
}

TEST(ModelVesa, ModeInformationCarriesTheKnobs) {
    VesaKnobs odd;
    odd.granularityKb = 4;
    odd.windowSizeKb = 32;
    odd.bytesPerScanLine = 1024;
    odd.yResolution = 400;
    odd.windowFunction = false;
    for (const VesaKnobs& knobs : {VesaKnobs{}, odd}) {
        Vbe vbe(knobs);
        EXPECT_EQ(vbe.call(0x4F01, 0, 0x0101).ax, 0x004F);
        EXPECT_EQ(vbe.block16(0x04), knobs.granularityKb);
        EXPECT_EQ(vbe.block16(0x06), knobs.windowSizeKb);
        EXPECT_EQ(vbe.block16(0x08), 0xA000);
        // Segment and offset of the window function, C000:0300, which the far call in the next
        // test uses; both are zero when the card has none.
        EXPECT_EQ(vbe.block16(0x0E), knobs.windowFunction ? 0xC000 : 0x0000);
        EXPECT_EQ(vbe.block16(0x0C), knobs.windowFunction ? 0x0300 : 0x0000);
        EXPECT_EQ(vbe.block16(0x10), knobs.bytesPerScanLine);
        EXPECT_EQ(vbe.block16(0x12), 640);
        EXPECT_EQ(vbe.block16(0x14), knobs.yResolution);
        EXPECT_EQ(vbe.pc.machine.read8(0x30019), 8);
    }
}

TEST(ModelVesa, WindowByInterruptAndByFarCall) {
    VesaKnobs knobs;
    knobs.granularityKb = 4;
    Vbe vbe(knobs);
    EXPECT_EQ(vbe.call(0x4F02, 0x0101).ax, 0x004F);
    EXPECT_EQ(vbe.pc.card.currentMode(), 0x0101);
    // Has to be a reference: a copy would not show the writes made later through the window.
    auto& memory = vbe.pc.vga().videoMemory();

    EXPECT_EQ(vbe.call(0x4F05, 0x0000, 0, 0x0020).ax, 0x004F);  // 32 x 4 KB: bank 2
    vbe.pc.machine.write8(0xA0005, 0x11);
    EXPECT_EQ(memory[0x20005], 0x11);
    EXPECT_EQ(vbe.call(0x4F05, 0x0100).dx, 0x0020);

    Registers r;
    r.ax = 0x4F05;
    r.dx = 0x0030;  // bank 3
    vbe.pc.machine.farCall(0xC000, 0x0300, r);
    EXPECT_EQ(r.ax, 0x004F);
    vbe.pc.machine.write8(0xA0006, 0x22);
    EXPECT_EQ(memory[0x30006], 0x22);

    EXPECT_EQ(vbe.call(0x4F05, 0x0001, 0, 0).ax, 0x014F) << "no window B";
    // 100h x 4 KB is 1 MB, the first position after the card's memory.
    EXPECT_EQ(vbe.call(0x4F05, 0x0000, 0, 0x0100).ax, 0x014F) << "past the end of memory";

    VesaKnobs noFunction;
    noFunction.windowFunction = false;
    Vbe bare(noFunction);
    Registers f;
    f.ax = 0x4F05;
    f.dx = 1;
    bare.pc.machine.farCall(0xC000, 0x0300, f);
    // AX keeps the function number, so a caller can tell this from both success (004Fh) and
    // failure (014Fh).
    EXPECT_EQ(f.ax, 0x4F05) << "nothing answers the far call";
}

TEST(ModelVesa, ScreenUsesPitchLinesAndWindowSize) {
    VesaKnobs knobs;
    knobs.bytesPerScanLine = 1024;
    knobs.yResolution = 400;
    knobs.windowSizeKb = 32;
    Vbe vbe(knobs);
    vbe.call(0x4F02, 0x0101);
    // Makes DAC entry 7 white, so the bytes of value 7 written below show up against black.
    vbe.pc.out(0x3C8, 7);
    for (int i = 0; i < 3; ++i) vbe.pc.out(0x3C9, 0x3F);
    vbe.pc.machine.write8(0xA0000 + 1024 * 3 + 5, 7);  // line 3, pixel 5
    vbe.pc.machine.write8(0xA8000, 7);                  // beyond the 32 KB window
    EXPECT_EQ(vbe.pc.machine.read8(0xA8000), 0xFF);
    ScreenImage image = vbe.pc.card.screen();
    EXPECT_EQ(image.width, 640);
    EXPECT_EQ(image.height, 400);
    // Video memory is addressed with the 1024-byte pitch, but the image is packed at 640 pixels a
    // line, so offset 3077 becomes pixel 1925.
    EXPECT_EQ(image.pixels[3 * 640 + 5], 0xFFFFFFu);
    EXPECT_EQ(image.pixels[3 * 640 + 4], 0x000000u);
    EXPECT_EQ(image.pixels[32 * 640], 0x000000u);  // the write beyond the window went nowhere
}

// A chip whose window is 64 KB whatever WinSize says: a write beyond the
// reported 16 KB lands 16 KB on from the window's position.
TEST(ModelVesa, WindowThatReaches64KMapsBeyondWinSize) {
    VesaKnobs knobs;
    knobs.granularityKb = 4;
    knobs.windowSizeKb = 16;
    knobs.windowReaches64K = true;
    Vbe vbe(knobs);
    vbe.call(0x4F02, 0x0101);
    vbe.pc.out(0x3C8, 7);
    for (int i = 0; i < 3; ++i) vbe.pc.out(0x3C9, 0x3F);
    EXPECT_EQ(vbe.call(0x4F05, 0, 0, 1).ax, 0x004F);  // the window 4 KB on
    vbe.pc.machine.write8(0xA4000, 7);
    EXPECT_EQ(vbe.pc.machine.read8(0xA4000), 7);
    ScreenImage image = vbe.pc.card.screen();
    // 4096 + 4000h is 20480, exactly 32 x 640, so rounding down to the start of the line leaves
    // the offset unchanged.
    EXPECT_EQ(image.pixels[(4096 + 0x4000) / 640 * 640], 0xFFFFFFu);  // line 32, pixel 0
}

}  // namespace
