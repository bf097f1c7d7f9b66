// The CGA, Hercules and text-only monochrome cards of the PC model.
#include <gtest/gtest.h>

#include "model/card_config.h"
#include "model/cga_card.h"
#include "model/clock.h"
#include "model/hercules_card.h"
#include "model/machine.h"
#include "model/no_card.h"

namespace {

Registers call(VideoCard& card, uint16_t ax, uint16_t bx = 0) {
    Registers r;
    r.ax = ax;
    r.bx = bx;
    card.videoBios(r);
    return r;
}

CardConfig configFor(CardKind kind) {
    CardConfig config;
    config.kind = kind;
    return config;
}

const uint8_t HERCULES_TEXT[12] = {0x61, 0x50, 0x52, 0x0F, 0x19, 0x06, 0x19, 0x19, 0x02, 0x0D, 0x0B, 0x0C};
const uint8_t HERCULES_GRAPHICS[12] = {0x35, 0x2D, 0x2E, 0x07, 0x5B, 0x02, 0x57, 0x57, 0x02, 0x03, 0x00, 0x00};

// What the viewer's Hercules set-up does: mode control with video off, R0-R11,
// a fill of the memory at B000h, then video on.
void program6845(VideoCard& card, uint8_t modeControl, const uint8_t* table, uint16_t fill,
                 uint32_t words) {
    card.portWrite(0x3B8, modeControl);
    for (int r = 0; r < 12; ++r) {
        card.portWrite(0x3B4, uint8_t(r));
        card.portWrite(0x3B5, table[r]);
    }
    for (uint32_t i = 0; i < words; ++i) {
        card.memoryWrite(0xB0000 + 2 * i, fill & 0xFF);
        card.memoryWrite(0xB0000 + 2 * i + 1, fill >> 8);
    }
    card.portWrite(0x3B8, modeControl | 0x08);
}

// ---- CGA ------------------------------------------------------------------

TEST(CgaCard, Mode6InterleavesLinesAndShowsTheColourSelect) {
    CgaCard card(configFor(CardKind::Cga));
    EXPECT_EQ(card.currentMode(), 3);
    EXPECT_FALSE(card.screen().graphics);

    card.memoryWrite(0xB8000, 0x55);  // dirt that the mode set must clear
    call(card, 0x0006);
    EXPECT_EQ(card.currentMode(), 6);
    EXPECT_EQ(card.modeControl(), 0x1E);
    EXPECT_EQ(card.colourSelect(), 0x3F);
    const uint8_t expected[12] = {0x38, 0x28, 0x2D, 0x0A, 0x7F, 0x06, 0x64, 0x70, 0x02, 0x01, 0x06, 0x07};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(card.crtcRegister(i), expected[i]) << "R" << i;
    EXPECT_EQ(call(card, 0x0F00).al(), 6);

    // Leftmost pixel of lines 0, 1, 2 and 199; the rightmost pixel of line 1.
    card.memoryWrite(0xB8000 + 0x0000, 0x80);
    card.memoryWrite(0xB8000 + 0x2000, 0x80);
    card.memoryWrite(0xB8000 + 0x0050, 0x80);
    card.memoryWrite(0xB8000 + 0x3EF0, 0x80);
    card.memoryWrite(0xB8000 + 0x2000 + 79, 0x01);
    ScreenImage image = card.screen();
    ASSERT_TRUE(image.graphics);
    ASSERT_EQ(image.width, 640);
    ASSERT_EQ(image.height, 200);
    EXPECT_EQ(image.aspectX * 12, image.aspectY * 5);  // tall pixels, 5:12
    size_t lit = 0;
    for (uint32_t p : image.pixels) lit += p != 0;
    EXPECT_EQ(lit, 5u);
    for (int y : {0, 1, 2, 199}) EXPECT_EQ(image.pixels[y * 640], 0xFFFFFFu) << "line " << y;
    EXPECT_EQ(image.pixels[1 * 640 + 639], 0xFFFFFFu);
    EXPECT_EQ(image.pixels[3 * 640], 0u);

    // 3D9h bits 0-3 choose the colour of set bits; the background stays black.
    card.portWrite(0x3D9, 0x3C);  // light red
    image = card.screen();
    EXPECT_EQ(image.pixels[0], 0xFF5555u);
    EXPECT_EQ(image.pixels[1], 0u);
    // The 16 KB are decoded again at BC000h.
    EXPECT_EQ(card.memoryRead(0xBC000 + 0x3EF0), 0x80);
    EXPECT_EQ(card.memoryRead(0xB7FFF), 0xFF);
    EXPECT_EQ(card.memoryRead(0xA0000), 0xFF);
}

TEST(CgaCard, BiosAnswersLikeACga) {
    CgaCard card(configFor(CardKind::Cga));
    call(card, 0x0006);
    EXPECT_EQ(call(card, 0x1B00).ax, 0x1B00);  // no functionality information
    Registers r = call(card, 0x1000, 0x3F05);   // no palette registers
    EXPECT_EQ(r.ax, 0x1000);
    EXPECT_EQ(card.colourSelect(), 0x3F);
    EXPECT_EQ(call(card, 0x1200, 0x0010).bx, 0x0010);
    call(card, 0x0003);
    EXPECT_EQ(card.currentMode(), 3);
    EXPECT_EQ(card.memoryRead(0xB8000), 0x20);
    EXPECT_EQ(card.memoryRead(0xB8001), 0x07);
    EXPECT_FALSE(card.screen().graphics);
    call(card, 0x0013);  // a mode the CGA does not have
    EXPECT_EQ(card.currentMode(), 3);
    EXPECT_EQ(card.portRead(0x3BA), 0xFF);
    EXPECT_EQ(card.romRead(0), 0xFF);

    CardConfig seven = configFor(CardKind::Cga);
    seven.startMode = 7;
    CgaCard mono(seven);
    EXPECT_EQ(call(mono, 0x0F00).al(), 7);
}

TEST(CgaCard, StatusShowsRetraceOncePerFrame) {
    CgaCard card(configFor(CardKind::Cga));
    call(card, 0x0006);
    int retraceStarts = 0, inactive = 0;
    bool before = false;
    const uint64_t frame = TIMER_HZ / 60;
    for (uint64_t t = 0; t < 3 * frame; ++t) {
        uint8_t status = card.statusAt(t);
        bool retrace = status & 0x08;
        if (retrace && !before) ++retraceStarts;
        before = retrace;
        if (status & 0x01) ++inactive;
        if (retrace) {
            EXPECT_TRUE(status & 0x01);
        }
    }
    EXPECT_EQ(retraceStarts, 3);
    EXPECT_GT(inactive, 0);
    EXPECT_LT(inactive, int(3 * frame));
}

// ---- Hercules -------------------------------------------------------------

TEST(HerculesCard, ConfigurationSwitchGuardsGraphicsAndPageOne) {
    struct Case {
        uint8_t switchValue, first, second, expected;
    };
    const Case cases[] = {
        {0x00, 0x0A, 0x0A, 0x08},  // graphics not allowed
        {0x01, 0x0A, 0x0A, 0x0A},
        {0x01, 0x8A, 0x8A, 0x0A},  // page 1 not allowed
        {0x03, 0x8A, 0x8A, 0x8A},
        {0x03, 0x00, 0x8A, 0x8A},
    };
    for (const Case& c : cases) {
        HerculesCard card(configFor(CardKind::Hercules));
        card.portWrite(0x3BF, c.switchValue);
        card.portWrite(0x3B8, c.first);
        card.portWrite(0x3B8, c.second);
        EXPECT_EQ(card.modeControl(), c.expected) << "3BF=" << int(c.switchValue);
    }

    // Once set, the bits survive a closed switch, and can always be cleared.
    HerculesCard card(configFor(CardKind::Hercules));
    card.portWrite(0x3BF, 0x03);
    card.portWrite(0x3B8, 0x8A);
    card.portWrite(0x3BF, 0x00);
    card.portWrite(0x3B8, 0x8A);
    EXPECT_EQ(card.modeControl(), 0x8A);
    card.portWrite(0x3B8, 0x28);
    EXPECT_EQ(card.modeControl(), 0x28);
    card.portWrite(0x3B8, 0x8A);
    EXPECT_EQ(card.modeControl(), 0x08);
    EXPECT_EQ(card.configSwitch(), 0x00);

    // B800h-BFFFh answer only with 3BFh bit 1.
    card.memoryWrite(0xB8000, 0x12);
    EXPECT_EQ(card.memoryRead(0xB8000), 0xFF);
    card.memoryWrite(0xB7FFF, 0x34);
    EXPECT_EQ(card.memoryRead(0xB7FFF), 0x34);
    card.portWrite(0x3BF, 0x02);
    card.memoryWrite(0xB8000, 0x12);
    EXPECT_EQ(card.memoryRead(0xB8000), 0x12);
    EXPECT_EQ(card.memoryRead(0xAFFFF), 0xFF);
}

TEST(HerculesCard, GraphicsScreenFromInterleavedMemory) {
    HerculesCard card(configFor(CardKind::Hercules));
    EXPECT_FALSE(card.screen().graphics);
    card.portWrite(0x3BF, 0x03);
    program6845(card, 0x02, HERCULES_GRAPHICS, 0x0000, 0x4000);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(card.crtcRegister(i), HERCULES_GRAPHICS[i]);
    // Leftmost pixels of lines 0-4 and 347, the rightmost pixel of line 2.
    for (uint32_t offset : {0x0000u, 0x2000u, 0x4000u, 0x6000u, 0x005Au, 0x7E3Cu})
        card.memoryWrite(0xB0000 + offset, 0x80);
    card.memoryWrite(0xB0000 + 0x4000 + 89, 0x01);
    card.memoryWrite(0xB8000, 0xFF);  // page 1, not shown

    ScreenImage image = card.screen();
    ASSERT_TRUE(image.graphics);
    ASSERT_EQ(image.width, 720);
    ASSERT_EQ(image.height, 348);
    EXPECT_EQ(image.aspectX * 45, image.aspectY * 29);
    size_t lit = 0;
    for (uint32_t p : image.pixels) lit += p != 0;
    EXPECT_EQ(lit, 7u);
    for (int y : {0, 1, 2, 3, 4, 347}) EXPECT_EQ(image.pixels[y * 720], 0xAAAAAAu) << "line " << y;
    EXPECT_EQ(image.pixels[2 * 720 + 719], 0xAAAAAAu);

    card.portWrite(0x3B8, 0x8A);  // page 1
    image = card.screen();
    EXPECT_EQ(image.pixels[0], 0xAAAAAAu);
    EXPECT_EQ(image.pixels[8], 0u);
    EXPECT_EQ(image.pixels[720], 0u);
}

TEST(HerculesCard, GoesBackToText) {
    HerculesCard card(configFor(CardKind::Hercules));
    card.portWrite(0x3BF, 0x01);
    program6845(card, 0x02, HERCULES_GRAPHICS, 0x0000, 0x4000);
    ASSERT_TRUE(card.screen().graphics);

    card.portWrite(0x3BF, 0x00);
    program6845(card, 0x20, HERCULES_TEXT, 0x0720, 0x2000);
    call(card, 0x0007);
    EXPECT_FALSE(card.screen().graphics);
    EXPECT_EQ(card.modeControl(), 0x28);
    EXPECT_EQ(card.configSwitch(), 0x00);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(card.crtcRegister(i), HERCULES_TEXT[i]) << "R" << i;
    EXPECT_EQ(card.currentMode(), 7);
    EXPECT_EQ(card.memoryRead(0xB0000), 0x20);
    EXPECT_EQ(card.memoryRead(0xB0001), 0x07);

    // The BIOS sets mode 7 whatever is asked, and knows no more.
    call(card, 0x0006);
    EXPECT_EQ(call(card, 0x0F00).al(), 7);
    EXPECT_EQ(call(card, 0x1B00).al(), 0x00);
    EXPECT_EQ(call(card, 0x1000, 0x3F05).ax, 0x1000);
    EXPECT_EQ(card.romRead(0), 0xFF);
}

// Counts the changes of 3BAh bit 7 and the samples with it low over two frames.
void sampleStatus(const HerculesCard& card, int& changes, int& low, uint64_t& span) {
    changes = low = 0;
    span = 2 * TIMER_HZ / 50;
    bool last = card.statusAt(0) & 0x80;
    for (uint64_t t = 0; t < span; ++t) {
        bool bit = card.statusAt(t) & 0x80;
        if (bit != last) ++changes;
        if (!bit) ++low;
        last = bit;
    }
}

TEST(HerculesCard, StatusBit7DropsDuringRetraceOncePerFrame) {
    HerculesCard text(configFor(CardKind::Hercules));
    HerculesCard graphics(configFor(CardKind::Hercules));
    graphics.portWrite(0x3BF, 0x01);
    program6845(graphics, 0x02, HERCULES_GRAPHICS, 0x0000, 0x4000);
    for (const HerculesCard* card : {&text, &graphics}) {
        int changes, low;
        uint64_t span;
        sampleStatus(*card, changes, low, span);
        EXPECT_EQ(card->statusAt(0) & 0x80, 0x80);  // high outside retrace
        EXPECT_GE(changes, 3);                         // about 50 frames a second
        EXPECT_LE(changes, 4);
        // 16 of 370 scan lines.
        EXPECT_NEAR(double(low) / double(span), 16.0 / 370.0, 0.005);
    }

    CardConfig config = configFor(CardKind::Hercules);
    config.herculesNoStatus = true;
    HerculesCard silent(config);
    int changes, low;
    uint64_t span;
    sampleStatus(silent, changes, low, span);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(silent.statusAt(0) & 0x80, 0);
}

// In a machine every port read takes time, so a polling loop sees bit 7 go
// low and high again within a frame or so of reads; the BIOS data area says
// mode 7 on the monochrome CRTC.
TEST(HerculesCard, PollingInAMachineSeesBit7Change) {
    Machine machine(makeHerculesCard(configFor(CardKind::Hercules)));
    EXPECT_EQ(machine.read8(0x449), 7);
    EXPECT_EQ(machine.read16(0x463), 0x3B4);
    EXPECT_EQ(machine.read8(0x410) & 0x30, 0x30);
    int changes = 0, reads = 0;
    bool last = machine.in8(0x3BA) & 0x80;
    while (changes < 2 && reads < 50000) {
        bool bit = machine.in8(0x3BA) & 0x80;
        changes += bit != last;
        last = bit;
        ++reads;
    }
    EXPECT_EQ(changes, 2);
    EXPECT_LT(reads, int(TIMER_HZ / 50) + 100);
}

// ---- The text-only monochrome card ----------------------------------------

TEST(NoCard, AnswersOnlyAsAMonochromeTextCard) {
    std::unique_ptr<VideoCard> card = makeNoCard(configFor(CardKind::None));
    EXPECT_EQ(card->currentMode(), 7);
    EXPECT_EQ(call(*card, 0x0F00).al(), 7);
    call(*card, 0x0013);
    EXPECT_EQ(card->currentMode(), 7);
    EXPECT_EQ(call(*card, 0x1B00).al(), 0x00);
    EXPECT_FALSE(card->screen().graphics);
    EXPECT_EQ(card->romRead(0), 0xFF);

    for (uint32_t address : {0xA0000u, 0xB8000u, 0xBFFFFu}) {
        card->memoryWrite(address, 0x00);
        EXPECT_EQ(card->memoryRead(address), 0xFF) << std::hex << address;
    }
    card->memoryWrite(0xB0010, 0x41);
    EXPECT_EQ(card->memoryRead(0xB0010), 0x41);

    for (uint16_t port : {0x3B5, 0x3B8, 0x3BF, 0x3D5, 0x3DA}) EXPECT_EQ(card->portRead(port), 0xFF);
    card->portWrite(0x3B4, 0x0F);
    card->portWrite(0x3B5, 0x66);
    EXPECT_EQ(card->portRead(0x3B5), 0xFF);
    // The status of a monochrome display adapter: bits 4-7 set, bit 7 (the
    // Hercules card's vertical sync) for ever.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(card->portRead(0x3BA), 0xF0);
}

}  // namespace
