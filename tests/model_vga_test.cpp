// The VGA and EGA of the PC model, driven through their ports, memory and
// BIOS as a program would, checked by memory, DAC and the screen.
#include <gtest/gtest.h>

#include <memory>

#include "model/card_config.h"
#include "model/machine.h"
#include "model/vga_card.h"

namespace {

struct Pc {
    explicit Pc(CardKind kind = CardKind::Vga) : machine(make(kind)), card(machine.card()) {}
    static std::unique_ptr<VideoCard> make(CardKind kind) {
        CardConfig config;
        config.kind = kind;
        return kind == CardKind::Ega ? makeEgaCard(config) : makeVgaFamilyCard(config);
    }
    void setMode(uint8_t mode) {
        Registers r;
        r.ax = mode;
        card.videoBios(r);
    }
    void out(uint16_t port, uint8_t value) { machine.out8(port, value); }
    uint8_t in(uint16_t port) { return machine.in8(port); }
    void video(uint16_t offset, uint8_t value) { machine.write8(0xA0000 + offset, value); }
    uint32_t pixel(int x, int y) {
        ScreenImage image = card.screen();
        return image.pixels[size_t(y) * image.width + x];
    }
    Machine machine;
    VideoCard& card;
};

TEST(ModelVga, PlanarWriteFollowsMapMaskAndBitMask) {
    Pc pc;
    pc.setMode(0x12);
    pc.out(0x3C4, 0x02);
    pc.out(0x3C5, 0x05);      // planes 0 and 2: colour 5, magenta
    pc.video(0, 0x80);        // leftmost pixel of line 0
    pc.machine.read8(0xA0000 + 80);  // load the latches from an empty byte
    pc.out(0x3CE, 0x08);
    pc.out(0x3CF, 0x01);      // bit mask: only the eighth pixel
    pc.out(0x3C5, 0x0E);      // planes 1-3: colour 14, yellow
    pc.video(80, 0xFF);       // line 1
    EXPECT_EQ(pc.pixel(0, 0), 0xAA00AAu);
    EXPECT_EQ(pc.pixel(1, 0), 0x000000u);
    EXPECT_EQ(pc.pixel(6, 1), 0x000000u);
    EXPECT_EQ(pc.pixel(7, 1), 0xFFFF55u);
    // Mode 12h shows brown for colour 6 through palette register 6 = 14h.
    pc.out(0x3CF, 0xFF);
    pc.out(0x3C5, 0x06);
    pc.video(160, 0xFF);
    EXPECT_EQ(pc.pixel(0, 2), 0xAA5500u);
}

TEST(ModelVga, Mode13hChainsPlanesAndUsesDefaultDac) {
    Pc pc;
    pc.setMode(0x13);
    ScreenImage image = pc.card.screen();
    EXPECT_EQ(image.width, 320);
    EXPECT_EQ(image.height, 200);
    EXPECT_TRUE(image.graphics);
    EXPECT_EQ(image.aspectX * 6, image.aspectY * 5);  // pixels 5 wide to 6 high
    pc.video(199 * 320 + 319, 4);
    pc.video(1, 0x20);
    EXPECT_EQ(pc.machine.read8(0xA0000 + 199 * 320 + 319), 4);
    EXPECT_EQ(pc.pixel(319, 199), 0xAA0000u);
    EXPECT_EQ(pc.pixel(1, 0), 0x0000FFu);  // entry 32: the hue circle starts at blue
    struct Entry { int index; uint8_t r, g, b; } entries[] = {
        {6, 0x2A, 0x15, 0x00}, {16, 0, 0, 0}, {23, 0x18, 0x18, 0x18}, {56, 0x1F, 0x1F, 0x3F},
        {44, 0x3F, 0x3F, 0x00}, {245, 0x0B, 0x0F, 0x10}, {247, 0x0B, 0x0C, 0x10}, {248, 0, 0, 0},
    };
    for (const Entry& e : entries) {
        uint8_t rgb[3];
        ASSERT_TRUE(pc.card.dacEntry(e.index, rgb));
        EXPECT_EQ(rgb[0], e.r) << e.index;
        EXPECT_EQ(rgb[1], e.g) << e.index;
        EXPECT_EQ(rgb[2], e.b) << e.index;
    }
}

TEST(ModelVga, DacAutoIncrementSixBitsAndPelMask) {
    Pc pc;
    pc.setMode(0x13);
    pc.out(0x3C8, 0xFF);
    for (uint8_t v : {0x3F, 0x15, 0x10, 0xFF, 0x2A, 0x01}) pc.out(0x3C9, v);  // entries 255, then 0
    uint8_t rgb[3];
    pc.card.dacEntry(255, rgb);
    EXPECT_EQ(rgb[0], 0x3F);
    EXPECT_EQ(rgb[2], 0x10);
    pc.card.dacEntry(0, rgb);
    EXPECT_EQ(rgb[0], 0x3F);  // FFh keeps 6 bits
    EXPECT_EQ(pc.in(0x3C8), 1);
    pc.video(0, 0xFF);
    EXPECT_EQ(pc.pixel(0, 0), 0xFF5541u);
    EXPECT_EQ(pc.pixel(1, 0), 0xFFAA04u);
    pc.out(0x3C7, 0xFF);
    EXPECT_EQ(pc.in(0x3C7), 3);
    EXPECT_EQ(pc.in(0x3C9), 0x3F);
    EXPECT_EQ(pc.in(0x3C9), 0x15);
    EXPECT_EQ(pc.in(0x3C9), 0x10);
    EXPECT_EQ(pc.in(0x3C9), 0x3F);  // on to entry 0
    pc.out(0x3C6, 0x0F);
    pc.video(2, 0x14);
    EXPECT_EQ(pc.pixel(2, 0), 0xAA0000u);  // 14h AND 0Fh: entry 4
}

TEST(ModelVga, AttributeFlipFlopAndPaletteAddressSource) {
    Pc pc;
    pc.setMode(0x12);
    pc.out(0x3C4, 0x02);
    pc.out(0x3C5, 0x0F);
    pc.video(0, 0x80);  // pixel 0 is colour 15
    pc.in(0x3DA);
    pc.out(0x3C0, 0x2F);  // palette register 0Fh with PAS = 1: locked
    pc.out(0x3C0, 0x01);
    EXPECT_EQ(pc.pixel(0, 0), 0xFFFFFFu);
    pc.out(0x3C0, 0x0F);  // the flip-flop is back at index
    pc.out(0x3C0, 0x01);
    EXPECT_EQ(pc.pixel(0, 0), 0x000000u) << "PAS = 0 blanks the display";
    pc.out(0x3C0, 0x0F);
    pc.in(0x3DA);         // resets the flip-flop: the next write is an index again
    pc.out(0x3C0, 0x20);
    EXPECT_EQ(pc.pixel(0, 0), 0x0000AAu);
    pc.in(0x3DA);
    pc.out(0x3C0, 0x30);  // index 10h, data read at 3C1 without moving the flip-flop
    EXPECT_EQ(pc.in(0x3C1), 0x01);
    EXPECT_EQ(pc.in(0x3C1), 0x01);
    EXPECT_EQ(pc.in(0x3C0), 0x30);
}

TEST(ModelVga, BiosPaletteCallsGoThroughTheRegisters) {
    Pc pc;
    pc.setMode(0x12);
    pc.out(0x3C4, 0x02);
    pc.out(0x3C5, 0x0F);
    pc.video(0, 0x80);
    Registers r;
    r.ax = 0x1010;
    r.bx = 0x0020;
    r.dx = 0x3F00;
    r.cx = 0x2A15;
    pc.card.videoBios(r);
    r.ax = 0x1000;
    r.bx = 0x200F;  // palette register 0Fh -> DAC 20h
    pc.card.videoBios(r);
    EXPECT_EQ(pc.pixel(0, 0), 0xFFAA55u);
    // The mode set loaded the rgbRGB table into the DAC; 16 colours come from 0-3Fh.
    uint8_t rgb[3];
    pc.card.dacEntry(0x3E, rgb);
    EXPECT_EQ(rgb[0], 0x3F);
    EXPECT_EQ(rgb[2], 0x15);
}

TEST(ModelVga, RetraceFollowsTheModeRefreshRate) {
    for (auto [mode, hz] : {std::pair{0x12, 60}, std::pair{0x13, 70}, std::pair{0x03, 70}}) {
        Pc pc;
        pc.setMode(uint8_t(mode));
        int starts = 0, retraceReads = 0, blankReads = 0;
        bool was = false;
        const int reads = int(TIMER_HZ);  // one second at one cycle a read
        for (int i = 0; i < reads; ++i) {
            uint8_t s = pc.in(0x3DA);
            bool now = s & 0x08;
            starts += now && !was;
            retraceReads += now;
            blankReads += s & 0x01;
            was = now;
        }
        EXPECT_NEAR(starts, hz, 1) << mode;
        EXPECT_GT(retraceReads, 0);
        EXPECT_LT(retraceReads, reads / 50) << "retrace is a short part of the frame";
        EXPECT_GT(blankReads, reads / 10);
    }
}

TEST(ModelVga, MiscOutputSelectsColourOrMonoPorts) {
    Pc pc;
    pc.setMode(0x03);
    EXPECT_EQ(pc.in(0x3CC), 0x67);
    pc.out(0x3D4, 0x0E);
    pc.out(0x3D5, 0x12);
    EXPECT_EQ(pc.in(0x3D5), 0x12);
    EXPECT_EQ(pc.in(0x3B5), 0xFF);
    pc.out(0x3C2, 0x66);
    EXPECT_EQ(pc.in(0x3D5), 0xFF);
    EXPECT_EQ(pc.in(0x3DA), 0xFF);
    pc.out(0x3B4, 0x0E);
    EXPECT_EQ(pc.in(0x3B5), 0x12);
    EXPECT_NE(pc.in(0x3BA), 0xFF);
}

TEST(ModelVga, BiosModeSetGetAndUnknownCalls) {
    Pc pc;
    pc.setMode(0x13);
    pc.video(5, 0x77);
    pc.setMode(0x93);  // bit 7: keep memory
    EXPECT_EQ(pc.machine.read8(0xA0005), 0x77);
    Registers r;
    r.ax = 0x0F00;
    pc.card.videoBios(r);
    EXPECT_EQ(r.al(), 0x93);
    EXPECT_EQ(r.ah(), 40);
    pc.setMode(0x13);
    EXPECT_EQ(pc.machine.read8(0xA0005), 0x00);
    EXPECT_EQ(pc.machine.read8(0x449), 0x13);
    EXPECT_EQ(pc.machine.read16(0x463), 0x3D4);
    pc.setMode(0x5F);  // a chipset mode: the plain VGA keeps its mode
    EXPECT_EQ(pc.card.currentMode(), 0x13);

    Registers unknown;
    unknown.ax = 0x4F00;
    unknown.bx = 0x1234;
    Registers before = unknown;
    pc.card.videoBios(unknown);
    EXPECT_EQ(unknown.ax, before.ax);
    EXPECT_EQ(unknown.bx, before.bx);

    Registers info;
    info.ax = 0x1B00;
    info.es = 0x2000;
    pc.card.videoBios(info);
    EXPECT_EQ(info.al(), 0x1B);
    EXPECT_EQ(pc.machine.read8(0x20004), 0x13);  // the mode, copied from the BIOS data area
    pc.setMode(0x06);  // CGA line interleave at B800, white on black
    pc.machine.write8(0xB8000, 0x80);
    pc.machine.write8(0xBA000 + 80 + 79, 0x01);
    EXPECT_EQ(pc.pixel(0, 0), 0xFFFFFFu);
    EXPECT_EQ(pc.pixel(639, 3), 0xFFFFFFu);
    EXPECT_EQ(pc.pixel(0, 1), 0x000000u);
    pc.setMode(0x03);
    EXPECT_FALSE(pc.card.screen().graphics);
}

TEST(ModelVga, PlainVgaCarriesNoChipsetSigns) {
    Pc pc;
    EXPECT_EQ(pc.machine.read8(0xC0000), 0x55);
    EXPECT_EQ(pc.machine.read8(0xC0001), 0xAA);
    for (uint32_t i = 0; i < 9; ++i) EXPECT_EQ(pc.machine.read8(0xC0031 + i), 0) << i;
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(pc.machine.read8(0xC007D + i), 0) << i;
    EXPECT_EQ(pc.machine.read16(0xC0010), 0);
    pc.out(0x3C4, 0x0B);
    EXPECT_EQ(pc.in(0x3C5), 0x00);
    pc.out(0x3DE, 0x1A);
    EXPECT_EQ(pc.in(0x3DE), 0xFF);
    pc.out(0x3CD, 0x33);
    EXPECT_EQ(pc.in(0x3CD), 0xFF);
    pc.in(0x3DA);
    pc.out(0x3C0, 0x36);
    pc.out(0x3C0, 0x10);
    pc.in(0x3DA);
    pc.out(0x3C0, 0x36);
    EXPECT_EQ(pc.in(0x3C1), 0x00);
    pc.out(0x3D4, 0x33);
    pc.out(0x3D5, 0x0F);
    EXPECT_EQ(pc.in(0x3D5), 0x00);
}

TEST(ModelEga, WriteOnlyRegistersColourCodesNoVgaCalls) {
    Pc pc(CardKind::Ega);
    // Text mode maps the video memory at B800 alone: nothing answers at
    // A000, or plain RAM on a card set to answer there.
    pc.machine.write16(0xA0000, 0xFF00);
    EXPECT_EQ(pc.machine.read16(0xA0000), 0xFFFF);
    CardConfig ram;
    ram.kind = CardKind::Ega;
    ram.unmappedA000Floats = false;
    Machine backed(makeEgaCard(ram));
    backed.write16(0xA0000, 0xFF00);
    EXPECT_EQ(backed.read16(0xA0000), 0xFF00);
    pc.setMode(0x10);
    EXPECT_EQ(pc.card.currentMode(), 0x10);
    for (uint16_t port : {0x3C1, 0x3C5, 0x3CC, 0x3CF, 0x3C8, 0x3C9}) EXPECT_EQ(pc.in(port), 0xFF) << port;
    Registers r;
    r.ax = 0x1B00;
    pc.card.videoBios(r);
    EXPECT_EQ(r.ax, 0x1B00);
    r.ax = 0x1A00;
    pc.card.videoBios(r);
    EXPECT_EQ(r.ax, 0x1A00);
    r.ax = 0x1000;
    r.bx = 0x2601;  // palette register 1: red 2/3 + 1/3, green 2/3
    pc.card.videoBios(r);
    pc.out(0x3C4, 0x02);
    pc.out(0x3C5, 0x01);
    pc.video(80 * 349, 0x80);
    EXPECT_EQ(pc.machine.read8(0xA0000 + 80 * 349), 0x80);
    ScreenImage image = pc.card.screen();
    EXPECT_EQ(image.width, 640);
    EXPECT_EQ(image.height, 350);
    EXPECT_EQ(image.aspectX * 48, image.aspectY * 35);
    EXPECT_EQ(pc.pixel(0, 349), 0xFFAA00u);
    EXPECT_EQ(pc.pixel(1, 349), 0x000000u);
    pc.setMode(0x12);  // not an EGA mode
    EXPECT_EQ(pc.card.currentMode(), 0x10);
    EXPECT_EQ(pc.in(0x3DA) & 0xF6, 0);  // Input Status 1 answers
}

}  // namespace
