// Mode setup, line tables, bank selection and detection on the model PC.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "adapters/adapter_table.h"
#include "adapters/bank_select.h"
#include "adapters/detect.h"
#include "adapters/line_walk.h"
#include "adapters/mode_setup.h"
#include "adapters/ports.h"
#include "control/viewer_data.h"
#include "palette/palette_load.h"
#include "tests/support/core_run.h"
#include "tests/support/expected_screen.h"

namespace {

CardConfig cardOf(CardKind kind) {
    CardConfig config;
    config.kind = kind;
    return config;
}

PictureSpec pictureOf(int bits) {
    return makeSpec(16, 4, bits, true, [](int x, int y) { return uint8_t(x + y); });
}

bool setModeFor(CoreRun& run, AdapterId adapter) {
    bool accepted = false;
    run.run([&] {
        viewer.options.adapter = adapter;
        viewer.options.banked = isSuperVga(adapter) ? 0xFF : 0;
        accepted = setDisplayMode();
    });
    return accepted;
}

// The banked table as the 32-bit products give it, for banks of bankKb.
void expectBankedTable(uint32_t bytesPerLine, int lines, uint32_t bankKb = 64) {
    int64_t bankBytes = bankKb * 1024;
    int64_t bound = bankBytes - 2 - std::max<int64_t>(bytesPerLine, 640);
    for (int y = 0; y < lines; ++y) {
        int64_t start = int64_t(bytesPerLine) * y;
        const BankedLine line = lineStart(uint16_t(y));
        ASSERT_EQ(line.offset, start % bankBytes) << "line " << y;
        ASSERT_EQ(line.bank, uint8_t(start / bankBytes)) << "line " << y;
        ASSERT_EQ(line.mayCross != 0, start % bankBytes >= bound) << "line " << y;
    }
}

std::set<int> crossingLines() {
    std::set<int> lines;
    for (int y = 0; y < LINE_TABLE_ENTRIES; ++y)
        if (lineStart(uint16_t(y)).mayCross) lines.insert(y);
    return lines;
}

const AdapterId kFixedSuperVga[] = {ADAPTER_PARADISE, ADAPTER_ATI, ADAPTER_TRIDENT, ADAPTER_TSENG, ADAPTER_OAK};
const CardKind kFixedSuperVgaCards[] = {CardKind::Paradise, CardKind::Ati, CardKind::Trident, CardKind::Tseng,
                                        CardKind::Oak};

}  // namespace

// ---- Mode setup ------------------------------------------------------------

struct ModeCase {
    CardKind card;
    AdapterId adapter;
    int bits;
    int mode;
    DisplayGeometry geometry;
    std::vector<std::pair<int, uint16_t>> offsets;  // line, offset (linear adapters)
};

TEST(ModeSetup, EachAdapterSetsItsModeGeometryAndLineTable) {
    const ModeCase cases[] = {
        {CardKind::Cga, ADAPTER_CGA, 1, 0x06, {640, 200, 80, 0xB800},
         {{0, 0x0000}, {1, 0x2000}, {2, 0x0050}, {199, 0x3EF0}}},
        {CardKind::Hercules, ADAPTER_HERCULES, 1, 0x07, {720, 348, 90, 0xB000},
         {{0, 0x0000}, {1, 0x2000}, {2, 0x4000}, {3, 0x6000}, {4, 0x005A}, {347, 0x7E3C}}},
        {CardKind::Ega, ADAPTER_EGA, 4, 0x10, {640, 350, 80, 0xA000}, {{1, 80}, {349, 27920}}},
        {CardKind::Vga, ADAPTER_VGA, 2, 0x12, {640, 480, 80, 0xA000}, {{1, 80}, {479, 38320}}},
        {CardKind::Vga, ADAPTER_VGA, 8, 0x13, {320, 200, 320, 0xA000}, {{1, 320}, {199, 63680}}},
        {CardKind::Paradise, ADAPTER_PARADISE, 2, 0x5F, {640, 480, 640, 0xA000}, {}},
        {CardKind::Ati, ADAPTER_ATI, 8, 0x62, {640, 480, 640, 0xA000}, {}},
        {CardKind::Trident, ADAPTER_TRIDENT, 8, 0x5D, {640, 480, 640, 0xA000}, {}},
        {CardKind::Tseng, ADAPTER_TSENG, 8, 0x2E, {640, 480, 640, 0xA000}, {}},
        {CardKind::Oak, ADAPTER_OAK, 8, 0x53, {640, 480, 640, 0xA000}, {}},
        {CardKind::Vesa, ADAPTER_VESA, 8, 0x101, {640, 480, 640, 0xA000}, {}},
        // The machines that lack the planar modes still show what they have.
        {CardKind::Mcga, ADAPTER_CGA, 1, 0x06, {640, 200, 80, 0xB800}, {{1, 0x2000}, {199, 0x3EF0}}},
        {CardKind::Mcga, ADAPTER_VGA, 8, 0x13, {320, 200, 320, 0xA000}, {{1, 320}, {199, 63680}}},
        {CardKind::Tandy, ADAPTER_CGA, 1, 0x06, {640, 200, 80, 0xB800}, {{1, 0x2000}, {199, 0x3EF0}}},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(cardKindName(c.card) + std::string(" bits ") + std::to_string(c.bits));
        CoreRun run(cardOf(c.card), pictureOf(c.bits));
        ASSERT_TRUE(setModeFor(run, c.adapter));
        EXPECT_EQ(run.machine().card().currentMode(), c.mode);
        EXPECT_TRUE(run.screen().graphics);
        EXPECT_EQ(viewer.geometry.screenWidth, c.geometry.screenWidth);
        EXPECT_EQ(viewer.geometry.screenLines, c.geometry.screenLines);
        EXPECT_EQ(viewer.geometry.screenBytesPerLine, c.geometry.screenBytesPerLine);
        EXPECT_EQ(viewer.geometry.videoSegment, c.geometry.videoSegment);
        EXPECT_EQ(viewer.currentBank, NO_BANK);
        for (auto [line, offset] : c.offsets) EXPECT_EQ(lineStart(uint16_t(line)).offset, offset) << "line " << line;
        // Linear tables give a start to exactly screenLines lines.
        if (!isSuperVga(c.adapter) && c.geometry.screenLines < LINE_TABLE_ENTRIES) {
            EXPECT_EQ(lineStart(c.geometry.screenLines).offset, 0);
        }
    }
}

TEST(ModeSetup, FixedSuperVgaTableMarksTheFourCrossingLines) {
    for (size_t i = 0; i < std::size(kFixedSuperVga); ++i) {
        SCOPED_TRACE(cardKindName(kFixedSuperVgaCards[i]));
        CoreRun run(cardOf(kFixedSuperVgaCards[i]), pictureOf(8));
        ASSERT_TRUE(setModeFor(run, kFixedSuperVga[i]));
        expectBankedTable(640, 480);
        EXPECT_EQ(crossingLines(), (std::set<int>{102, 204, 307, 409}));
        BankedLine t[LINE_TABLE_ENTRIES];
        for (uint16_t y = 0; y < LINE_TABLE_ENTRIES; ++y) t[y] = lineStart(y);
        EXPECT_EQ(t[102].offset, 0xFF00);
        EXPECT_EQ(t[102].bank, 0);
        EXPECT_EQ(t[204].offset, 0xFE00);
        EXPECT_EQ(t[204].bank, 1);
        EXPECT_EQ(t[307].offset, 0xFF80);
        EXPECT_EQ(t[307].bank, 2);
        EXPECT_EQ(t[409].offset, 0xFE80);
        EXPECT_EQ(t[409].bank, 3);
        EXPECT_EQ(t[103].offset, 0x0180);
        EXPECT_EQ(t[103].bank, 1);
        EXPECT_EQ(t[479].offset, 0xAD80);
        EXPECT_EQ(t[479].bank, 4);
    }
}

TEST(ModeSetup, AtiExtendedPortComesFromTheRom) {
    CoreRun run(cardOf(CardKind::Ati), pictureOf(8));
    ASSERT_TRUE(setModeFor(run, ADAPTER_ATI));
    EXPECT_EQ(viewer.atiExtendedPort, 0x01CE);
}

struct VesaCase {
    int bytesPerScanLine;
    int yResolution;
    int granularityKb;
    int windowSizeKb;
    uint16_t shift;
    int tableLines;  // entries built
    int bankKb = 64;
};

TEST(ModeSetup, VesaTableAndWindowShiftFollowTheModeInfoBlock) {
    const VesaCase cases[] = {
        {640, 480, 64, 64, 0, 480},
        {1024, 480, 4, 64, 4, 480},
        {640, 480, 16, 64, 2, 480},
        {640, 480, 3, 64, 0, 480},   // quotient 21
        {640, 480, 0, 64, 0, 480},   // no granularity: no division
        {640, 0, 64, 64, 0, 480},    // no lines reported: the mode's 480
        {640, 1000, 64, 64, 0, 480}, // more than the table holds
        {640, 200, 64, 64, 0, 200},
        // A smaller window holds a bank of its own size.
        {640, 480, 4, 16, 2, 480, 16},
        {640, 480, 16, 16, 0, 480, 16},
        {640, 480, 4, 32, 3, 480, 32},
        {1024, 480, 16, 32, 1, 480, 32},
        // The largest power of two the window holds, at most 64 KB; a
        // WinSize of 0 gives 64 KB.
        {640, 480, 16, 48, 1, 480, 32},
        {640, 480, 64, 128, 0, 480, 64},
        {640, 480, 4, 128, 4, 480, 64},
        {640, 480, 64, 0, 0, 480, 64},
    };
    for (const VesaCase& c : cases) {
        SCOPED_TRACE("bytes " + std::to_string(c.bytesPerScanLine) + " lines " + std::to_string(c.yResolution) +
                     " granularity " + std::to_string(c.granularityKb) + " window " +
                     std::to_string(c.windowSizeKb));
        CardConfig config = cardOf(CardKind::Vesa);
        config.vesa.bytesPerScanLine = c.bytesPerScanLine;
        config.vesa.yResolution = c.yResolution;
        config.vesa.granularityKb = c.granularityKb;
        config.vesa.windowSizeKb = c.windowSizeKb;
        CoreRun run(config, pictureOf(8));
        ASSERT_TRUE(setModeFor(run, ADAPTER_VESA));
        EXPECT_EQ(viewer.granularityShift, c.shift);
        EXPECT_EQ(viewer.geometry.screenLines, 480);
        EXPECT_EQ(viewer.geometry.screenBytesPerLine, 640);
        EXPECT_EQ(viewer.bankBelow, uint16_t(0x10000 - c.bankKb * 1024));
        expectBankedTable(uint32_t(c.bytesPerScanLine), c.tableLines, uint32_t(c.bankKb));
        for (int y = c.tableLines; y < LINE_TABLE_ENTRIES; ++y) {
            ASSERT_EQ(lineStart(uint16_t(y)).offset, 0);
            ASSERT_EQ(lineStart(uint16_t(y)).bank, 0);
        }
        if (c.bytesPerScanLine == 1024 && c.bankKb == 64) {
            // Lines that end exactly at their bank's end are marked too.
            EXPECT_EQ(crossingLines(), (std::set<int>{63, 127, 191, 255, 319, 383, 447}));
            EXPECT_EQ(lineStart(63).offset, 0xFC00);
            EXPECT_EQ(lineStart(64).offset, 0);
            EXPECT_EQ(lineStart(64).bank, 1);
        }
    }
}

// Whatever BytesPerScanLine a ModeInfoBlock reports, every 640-byte line
// that runs past its bank's end takes the crossing variants.
TEST(ModeSetup, BankedTableFlagsEveryLineThatReachesItsBankEnd) {
    for (uint32_t bytes : {0u, 1u, 100u, 512u, 639u, 640u, 1024u, 2048u, 0xFD80u, 0xFFFEu, 0xFFFFu}) {
        viewer = ViewerData();
        buildBankedTable(uint16_t(bytes), LINE_TABLE_ENTRIES);
        for (int y = 0; y < LINE_TABLE_ENTRIES; ++y) {
            const BankedLine line = lineStart(uint16_t(y));
            ASSERT_EQ(line.offset, uint16_t(bytes * y)) << bytes << " line " << y;
            if (line.offset + 640u > 0x10000u) {
                ASSERT_NE(line.mayCross, 0) << bytes << " line " << y;
            }
        }
        EXPECT_EQ(viewer.currentBank, NO_BANK);
    }
}

TEST(ModeSetup, WindowShiftOfEachQuotient) {
    const struct { uint16_t size, granularity, shift; } cases[] = {
        {64, 1, 6}, {64, 2, 5}, {64, 4, 4}, {64, 8, 3}, {64, 16, 2}, {64, 32, 1},
        {64, 64, 0}, {64, 3, 0}, {64, 0, 0}, {0, 64, 0}, {128, 1, 0}, {64, 128, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(windowShift(c.size, c.granularity), c.shift) << c.size << "/" << c.granularity;
}

struct RefusalCase {
    CardConfig card;
    AdapterId adapter;
    int bits;
};

TEST(ModeSetup, RefusalsTouchNothing) {
    CardConfig vesaFails = cardOf(CardKind::Vesa);
    vesaFails.vesa.infoFails = true;
    const RefusalCase cases[] = {
        {cardOf(CardKind::Cga), ADAPTER_CGA, 2},
        {cardOf(CardKind::Cga), ADAPTER_CGA, 8},
        {cardOf(CardKind::Hercules), ADAPTER_HERCULES, 4},
        {cardOf(CardKind::Ega), ADAPTER_EGA, 5},
        {cardOf(CardKind::Ega), ADAPTER_EGA, 8},
        {vesaFails, ADAPTER_VESA, 8},
        {cardOf(CardKind::Vga), ADAPTER_NONE, 8},
        {cardOf(CardKind::Vga), 0x0002, 1},
        // No kind of picture: refused everywhere.
        {cardOf(CardKind::Vga), ADAPTER_VGA, 0},
        {cardOf(CardKind::Vga), ADAPTER_VGA, -1},
        {cardOf(CardKind::Paradise), ADAPTER_PARADISE, 0},
        {cardOf(CardKind::Vesa), ADAPTER_VESA, -3},
        {cardOf(CardKind::Cga), ADAPTER_CGA, 0},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(cardKindName(c.card.kind) + std::string(" adapter ") + std::to_string(c.adapter) + " bits " +
                     std::to_string(c.bits));
        CoreRun run(c.card, pictureOf(1));
        run.run([&] { pictureHeader().bitsPerPixel = int16_t(c.bits); });
        int modeBefore = run.machine().card().currentMode();
        bool accepted = true;
        auto ports = run.portsOf([&] {
            viewer.options.adapter = c.adapter;
            accepted = setDisplayMode();
        });
        EXPECT_FALSE(accepted);
        EXPECT_TRUE(ports.empty());
        EXPECT_EQ(run.machine().card().currentMode(), modeBefore);
        EXPECT_EQ(viewer.geometry.screenLines, 0);
        EXPECT_EQ(lineStart(1).offset, 0);
    }
}

// A mode the BIOS does not have leaves its old mode: the viewer reads the
// mode back (or the VBE status), puts text mode back and refuses, before
// any palette or line table is loaded.
TEST(ModeSetup, AModeTheBiosDidNotSetEndsInTextMode) {
    CardConfig atiRefuses = cardOf(CardKind::Ati);
    atiRefuses.chipsetModeRefused = true;
    CardConfig vesaWithout0101 = cardOf(CardKind::Vesa);
    vesaWithout0101.vesa.listHas0101 = false;
    const RefusalCase cases[] = {
        {cardOf(CardKind::Ega200), ADAPTER_EGA, 4},   // no 350-line modes on a 200-line monitor
        {cardOf(CardKind::Ega200), ADAPTER_EGA, 1},
        {cardOf(CardKind::Mcga), ADAPTER_VGA, 4},     // no mode 12h
        {cardOf(CardKind::Mcga), ADAPTER_EGA, 2},     // no mode 10h
        {cardOf(CardKind::Tandy), ADAPTER_VGA, 8},    // no mode 13h
        {cardOf(CardKind::Ega), ADAPTER_VGA, 8},
        {cardOf(CardKind::Hercules), ADAPTER_CGA, 1}, // the monochrome BIOS sets mode 7 instead
        {atiRefuses, ADAPTER_ATI, 8},
        {vesaWithout0101, ADAPTER_VESA, 8},           // 4F02h answers 014Fh
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(cardKindName(c.card.kind) + std::string(" adapter ") + std::to_string(c.adapter) + " bits " +
                     std::to_string(c.bits));
        CoreRun run(c.card, pictureOf(c.bits));
        VideoCard& card = run.machine().card();
        int textMode = card.currentMode();
        ScreenImage before = card.screen();
        EXPECT_FALSE(setModeFor(run, c.adapter));
        EXPECT_EQ(card.currentMode(), textMode);
        EXPECT_FALSE(card.screen().graphics);
        EXPECT_EQ(card.screen().pixels, before.pixels);
        EXPECT_EQ(lineStart(1).offset, 0);
    }
}

TEST(ModeSetup, Program6845WritesTheTableAndFillsWithDisplayOff) {
    CoreRun run(cardOf(CardKind::Hercules), pictureOf(1));
    auto ports = run.portsOf([] { program6845(0x20, HERCULES_TEXT_CRTC, 0x0720, 0x2000); });
    ASSERT_EQ(ports.size(), 2u + 2 * 12);
    EXPECT_EQ(ports.front().port, 0x3B8);
    EXPECT_EQ(ports.front().value, 0x20);
    for (int r = 0; r < 12; ++r) {
        EXPECT_EQ(ports[1 + 2 * r].port, 0x3B4);
        EXPECT_EQ(ports[1 + 2 * r].value, r);
        EXPECT_EQ(ports[2 + 2 * r].port, 0x3B5);
        EXPECT_EQ(ports[2 + 2 * r].value, HERCULES_TEXT_CRTC[r]);
    }
    EXPECT_EQ(ports.back().port, 0x3B8);
    EXPECT_EQ(ports.back().value, 0x28);
    EXPECT_TRUE(run.machine().interruptsEnabled());
    EXPECT_EQ(run.machine().read16(0xB0000), 0x0720);
    EXPECT_EQ(run.machine().read16(0xB0000 + 2 * 0x1FFF), 0x0720);
}

// ---- Bank selection ----------------------------------------------------------

struct Access {
    uint16_t port;
    uint16_t value;  // writes only
    uint8_t width;
    bool write;
};

void expectAccesses(const std::vector<PortAccess>& actual, const std::vector<Access>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("access " + std::to_string(i));
        EXPECT_EQ(actual[i].port, expected[i].port);
        EXPECT_EQ(actual[i].write, expected[i].write);
        EXPECT_EQ(actual[i].width, expected[i].width);
        if (expected[i].write) {
            EXPECT_EQ(actual[i].value, expected[i].value);
        }
    }
}

TEST(BankSelect, EachChipsetGetsItsRegisterSequence) {
    struct Case {
        CardKind card;
        AdapterId adapter;
        uint16_t bank;
        std::vector<Access> accesses;
    };
    const Case cases[] = {
        {CardKind::Paradise, ADAPTER_PARADISE, 4, {{0x3CE, 0x050F, 16, true}, {0x3CE, 0x4009, 16, true}}},
        {CardKind::Tseng, ADAPTER_TSENG, 3,
         {{0x3BF, 0x03, 8, true}, {0x3D8, 0xA0, 8, true}, {0x3CD, 0x33, 8, true}}},
        {CardKind::Oak, ADAPTER_OAK, 4, {{0x3DE, 0x4411, 16, true}}},
        // The high byte (mayCross) is ignored.
        {CardKind::Oak, ADAPTER_OAK, 0xFF13, {{0x3DE, 0x3311, 16, true}}},
        {CardKind::Ati, ADAPTER_ATI, 3, {{0x1CE, 0xB2, 8, true}, {0x1CF, 0, 8, false}, {0x1CE, 0x06B2, 16, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(cardKindName(c.card));
        CoreRun run(cardOf(c.card), pictureOf(8));
        ASSERT_TRUE(setModeFor(run, c.adapter));
        expectAccesses(run.portsOf([&] { selectBank(c.bank); }), c.accesses);
        EXPECT_EQ(viewer.currentBank, c.bank & 0xFF);
        EXPECT_TRUE(run.machine().interruptsEnabled());
    }
}

TEST(BankSelect, AtiKeepsTheOtherBitsOfB2) {
    CoreRun run(cardOf(CardKind::Ati), pictureOf(8));
    ASSERT_TRUE(setModeFor(run, ADAPTER_ATI));
    run.run([] { outw(0x1CE, 0xFFB2); });
    auto ports = run.portsOf([] { selectBank(3); });
    ASSERT_EQ(ports.size(), 3u);
    EXPECT_EQ(ports[1].value, 0xFF);
    EXPECT_EQ(ports[2].value, 0xE7B2);
}

TEST(BankSelect, TridentInvertsBitOneOfModeControl1) {
    const std::pair<uint16_t, uint8_t> cases[] = {{0, 0x02}, {2, 0x00}, {3, 0x01}, {4, 0x06}};
    for (auto [bank, written] : cases) {
        CoreRun run(cardOf(CardKind::Trident), pictureOf(8));
        ASSERT_TRUE(setModeFor(run, ADAPTER_TRIDENT));
        auto ports = run.portsOf([&] { selectBank(bank); });
        ASSERT_EQ(ports.size(), 6u);
        // GC 6 read and written back with bit 2 set, the version read, then 0Eh.
        expectAccesses(ports, {{0x3CE, 0x06, 8, true},
                               {0x3CF, 0, 8, false},
                               {0x3CE, uint16_t(((ports[1].value | 0x04) << 8) | 0x06), 16, true},
                               {0x3C4, 0x0B, 8, true},
                               {0x3C5, 0, 8, false},
                               {0x3C4, uint16_t((written << 8) | 0x0E), 16, true}});
        EXPECT_TRUE(run.machine().interruptsEnabled());
    }
}

TEST(BankSelect, TheMappedBankCostsNoPortAccess) {
    for (size_t i = 0; i < std::size(kFixedSuperVga); ++i) {
        SCOPED_TRACE(cardKindName(kFixedSuperVgaCards[i]));
        CoreRun run(cardOf(kFixedSuperVgaCards[i]), pictureOf(8));
        ASSERT_TRUE(setModeFor(run, kFixedSuperVga[i]));
        EXPECT_FALSE(run.portsOf([] { selectBank(3); }).empty());
        EXPECT_TRUE(run.portsOf([] { selectBank(3); }).empty());
        EXPECT_TRUE(run.portsOf([] { selectBank(0x0103); }).empty());
        EXPECT_EQ(viewer.currentBank, 3);
    }
}

// A byte written through the window after selectBank(2) lands 128 KB into
// video memory: line 204, column 528 of the 640-byte lines.
TEST(BankSelect, VesaWindowPositionFollowsTheGranularityByBothRoutes) {
    for (int granularity : {64, 16, 4}) {
        for (bool windowFunction : {true, false}) {
            SCOPED_TRACE("granularity " + std::to_string(granularity) + (windowFunction ? " far call" : " int 10h"));
            CardConfig config = cardOf(CardKind::Vesa);
            config.vesa.granularityKb = granularity;
            config.vesa.windowFunction = windowFunction;
            PictureSpec spec = pictureOf(8);
            CoreRun run(config, spec);
            ASSERT_TRUE(setModeFor(run, ADAPTER_VESA));
            // Kept apart from the ModeInfoBlock, whose area the fades take over.
            EXPECT_EQ(viewer.vbeWindowFunction.segment, windowFunction ? 0xC000 : 0);
            run.run([] {
                selectBank(2);
                setVideoSegment(0xA000);
                videoWrite8(0x0010, 0x5A);
            });
            const uint8_t* e = spec.palette.data() + 3 * 0x5A;
            uint32_t colour = (uint32_t(dacLevel(e[0] >> 2)) << 16) | (dacLevel(e[1] >> 2) << 8) | dacLevel(e[2] >> 2);
            ScreenImage screen = run.screen();
            ASSERT_EQ(screen.width, 640);
            EXPECT_EQ(screen.pixels[204 * 640 + 528], colour);
            EXPECT_EQ(viewer.currentBank, 2);
        }
    }
}

// ---- Detection -----------------------------------------------------------------

TEST(Detect, EachMachineAnswersWithItsFamilyAndChipset) {
    struct Case {
        CardConfig card;
        AdapterId family;
        AdapterId probe;
    };
    auto with = [](CardKind kind, auto tweak) {
        CardConfig config = cardOf(kind);
        tweak(config);
        return config;
    };
    const Case cases[] = {
        {cardOf(CardKind::None), ADAPTER_NONE, ADAPTER_VGA},
        {cardOf(CardKind::Cga), ADAPTER_CGA, ADAPTER_VGA},
        // RAM at A000 without an EGA BIOS is no EGA.
        {with(CardKind::Cga, [](CardConfig& c) { c.unmappedA000Floats = false; }), ADAPTER_CGA, ADAPTER_VGA},
        {cardOf(CardKind::Tandy), ADAPTER_CGA, ADAPTER_VGA},
        {with(CardKind::Hercules, [](CardConfig& c) { c.unmappedA000Floats = false; }), ADAPTER_HERCULES,
         ADAPTER_VGA},
        {cardOf(CardKind::Ega200), ADAPTER_EGA, ADAPTER_VGA},
        // The MCGA with a 256-colour picture (1-bit ones below).
        {cardOf(CardKind::Mcga), ADAPTER_VGA, ADAPTER_VGA},
        {cardOf(CardKind::Hercules), ADAPTER_HERCULES, ADAPTER_VGA},
        {with(CardKind::Hercules, [](CardConfig& c) { c.herculesNoStatus = true; }), ADAPTER_NONE, ADAPTER_VGA},
        // In text mode the EGA maps only B800: A000 does not answer (the
        // default) or answers as plain RAM; the EGA BIOS finds it either way.
        {with(CardKind::Ega, [](CardConfig& c) { c.startMode = 0x10; }), ADAPTER_EGA, ADAPTER_VGA},
        {cardOf(CardKind::Ega), ADAPTER_EGA, ADAPTER_VGA},
        {with(CardKind::Ega, [](CardConfig& c) { c.unmappedA000Floats = false; }), ADAPTER_EGA, ADAPTER_VGA},
        {cardOf(CardKind::Vga), ADAPTER_VGA, ADAPTER_VGA},
        {cardOf(CardKind::Paradise), ADAPTER_VGA, ADAPTER_PARADISE},
        {cardOf(CardKind::Ati), ADAPTER_VGA, ADAPTER_ATI},
        {cardOf(CardKind::Trident), ADAPTER_VGA, ADAPTER_TRIDENT},
        {with(CardKind::Trident, [](CardConfig& c) { c.tridentChipId = 0x33; }), ADAPTER_VGA, ADAPTER_VGA},
        {cardOf(CardKind::Tseng), ADAPTER_VGA, ADAPTER_TSENG},
        {cardOf(CardKind::Oak), ADAPTER_VGA, ADAPTER_OAK},
        {with(CardKind::Oak, [](CardConfig& c) { c.oakChipVersion = 3; }), ADAPTER_VGA, ADAPTER_OAK},
        {with(CardKind::Oak, [](CardConfig& c) { c.oakChipVersion = 5; }), ADAPTER_VGA, ADAPTER_VGA},
        {cardOf(CardKind::Vesa), ADAPTER_VGA, ADAPTER_VESA},
        // Sequencer 0Bh reading 02h ends the probe before the Oak and Tseng tests.
        {with(CardKind::Oak, [](CardConfig& c) { c.sequencer0BId = 0x02; }), ADAPTER_VGA, ADAPTER_VGA},
        {with(CardKind::Tseng, [](CardConfig& c) { c.sequencer0BId = 0x02; }), ADAPTER_VGA, ADAPTER_VGA},
        // A CRTC 33h that changes only in its upper bits is no ET4000.
        {with(CardKind::Tseng, [](CardConfig& c) { c.tsengCrtc33Bits = 0xF0; }), ADAPTER_VGA, ADAPTER_VGA},
        // VESA answers that do not count: the chipset tests run.
        {with(CardKind::Vesa, [](CardConfig& c) { c.vesa.infoFails = true; }), ADAPTER_VGA, ADAPTER_VGA},
        {with(CardKind::Vesa, [](CardConfig& c) { c.vesa.listHas0101 = false; }), ADAPTER_VGA, ADAPTER_VGA},
        {with(CardKind::Vesa,
              [](CardConfig& c) {
                  c.vesa.listHas0101 = false;
                  c.vesa.listTerminated = false;
              }),
         ADAPTER_VGA, ADAPTER_VGA},
        {with(CardKind::Vesa, [](CardConfig& c) { c.vesa.listTerminated = false; }), ADAPTER_VGA, ADAPTER_VESA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(cardKindName(c.card.kind) + std::string(" family ") + std::to_string(c.family) + " probe " +
                     std::to_string(c.probe));
        CoreRun run(c.card, pictureOf(8));
        AdapterId probed = ADAPTER_NONE;
        run.run([&] {
            detectAdapter();
            probed = probeSuperVga();
        });
        EXPECT_FALSE(run.session().timedOut);
        EXPECT_EQ(viewer.options.adapter, c.family);
        EXPECT_EQ(probed, c.probe);
    }
}

// The MCGA is told by its display combination code, whatever the
// functionality call says: pictures of up to 4 bits go to the CGA's mode.
TEST(Detect, TheMcgaTakesOnlyPicturesItHasAModeFor) {
    const std::pair<int, AdapterId> cases[] = {{1, ADAPTER_CGA}, {4, ADAPTER_CGA}, {8, ADAPTER_VGA}};
    for (auto [bits, adapter] : cases) {
        SCOPED_TRACE(bits);
        CoreRun run(cardOf(CardKind::Mcga), pictureOf(bits));
        uint8_t functionality = 0;
        run.run([&] {
            functionality = biosFunctionalityInfo(viewer.functionalityInfo);
            detectAdapter();
        });
        EXPECT_EQ(functionality, 0x1B);
        EXPECT_EQ(viewer.options.adapter, adapter);
    }
}

// The Hercules card's status bit changes once a frame, a monochrome
// adapter's never: the search sees a change wherever in a tick it starts,
// and none on the cards whose bit stays set or stays clear.
TEST(Detect, TheHerculesSearchWantsTheStatusBitToChange) {
    for (uint64_t phase : {uint64_t(0), uint64_t(CYCLES_PER_TICK / 3), uint64_t(CYCLES_PER_TICK - 1000)}) {
        SCOPED_TRACE(phase);
        CoreRun run(cardOf(CardKind::Hercules), pictureOf(1));
        run.machine().advanceToNextTick();
        run.machine().advance(phase);
        bool found = false;
        run.run([&] { found = herculesTest(); });
        EXPECT_TRUE(found);
    }
    CardConfig clear = cardOf(CardKind::Hercules);
    clear.herculesNoStatus = true;
    for (const CardConfig& config : {cardOf(CardKind::None), clear}) {
        SCOPED_TRACE(cardKindName(config.kind));
        CoreRun run(config, pictureOf(1));
        bool found = true;
        uint32_t before = run.machine().tickCount();
        run.run([&] { found = herculesTest(); });
        EXPECT_FALSE(found);
        EXPECT_EQ(run.machine().tickCount(), before + 2);
    }
}

// The tick count read returns and clears the BIOS's midnight flag; the
// Hercules search sets it again for DOS. It reads the count until it has
// moved on twice, here across midnight, on a card whose status bit never
// changes.
TEST(Detect, TheHerculesSearchKeepsTheMidnightFlagForDos) {
    CoreRun run(cardOf(CardKind::None), pictureOf(1));
    uint8_t* ram = run.machine().ram();
    for (int i = 0; i < 4; ++i) ram[BDA_TICK_COUNT + i] = uint8_t((TICKS_PER_DAY - 1) >> (8 * i));
    bool found = true;
    run.run([&] { found = herculesTest(); });
    EXPECT_FALSE(found);
    EXPECT_EQ(run.machine().tickCount(), 1u);
    EXPECT_EQ(ram[BDA_MIDNIGHT], 1);
    // The BIOS read itself hands the flag over once.
    Registers r;
    r.ax = 0x0000;
    run.machine().interrupt(0x1A, r);
    EXPECT_EQ(r.al(), 1);
    EXPECT_EQ(ram[BDA_MIDNIGHT], 0);
}

TEST(Detect, HelpersAnswerOnTheirOwn) {
    CardConfig graphics = cardOf(CardKind::Paradise);
    graphics.startMode = 0x12;
    CoreRun vga(graphics, pictureOf(8));
    vga.run([] {
        EXPECT_TRUE(romSignatureMatches(0x007D, "VGA=", 4));
        EXPECT_TRUE(romSignatureMatches(0x007D, "VGA?", 3));
        EXPECT_FALSE(romSignatureMatches(0x007D, "VGA?", 4));
        EXPECT_FALSE(romSignatureMatches(0x007C, "VGA=", 4));
    });
    CoreRun cga(cardOf(CardKind::Cga), pictureOf(1));
    cga.run([] {
        EXPECT_FALSE(romSignatureMatches(0x0031, "761295520", 9));
    });
    CoreRun trident(cardOf(CardKind::Trident), pictureOf(8));
    auto ports = trident.portsOf([] { EXPECT_EQ(readIndexedRegister(0x3C4, 0x0B), 0x03); });
    ASSERT_GE(ports.size(), 2u);
    EXPECT_EQ(ports.front().port, 0x3C4);
    EXPECT_EQ(ports.back().port, 0x3C5);
}

// RAM at A000 is the machine's conventional memory on a 704 KB PC, a Tandy
// or a PCjr: detection on such a machine leaves every byte of it as it was.
TEST(Detect, LeavesMemoryAtA000Alone) {
    for (CardKind kind : {CardKind::Tandy, CardKind::Cga, CardKind::Hercules, CardKind::Ega, CardKind::Mcga}) {
        SCOPED_TRACE(cardKindName(kind));
        CardConfig config = cardOf(kind);
        config.unmappedA000Floats = false;
        CoreRun run(config, pictureOf(1));
        for (uint32_t i = 0; i < 0x40; ++i) run.machine().write8(0xA0000 + i, uint8_t(0x5A ^ i));
        run.run([] { detectAdapter(); });
        for (uint32_t i = 0; i < 0x40; ++i) ASSERT_EQ(run.machine().read8(0xA0000 + i), uint8_t(0x5A ^ i)) << i;
    }
}

namespace {

// Which port accesses of a sequence ran with interrupts off.
std::vector<bool> interruptsOffDuring(CoreRun& run, const std::function<void()>& fn) {
    std::vector<bool> off;
    for (const PortAccess& access : run.portsOf(fn)) off.push_back(!access.interruptsEnabled);
    return off;
}

TEST(InterruptFlag, OffExactlyAroundTheReadModifyWriteBankSequences) {
    const struct {
        CardKind card;
        AdapterId adapter;
        bool off;
    } cases[] = {{CardKind::Ati, ADAPTER_ATI, true},          {CardKind::Trident, ADAPTER_TRIDENT, true},
                 {CardKind::Paradise, ADAPTER_PARADISE, false}, {CardKind::Tseng, ADAPTER_TSENG, false},
                 {CardKind::Oak, ADAPTER_OAK, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(cardKindName(c.card));
        CoreRun run(cardOf(c.card), pictureOf(8));
        ASSERT_TRUE(setModeFor(run, c.adapter));
        std::vector<bool> off = interruptsOffDuring(run, [] { selectBank(2); });
        ASSERT_FALSE(off.empty());
        for (bool accessOff : off) EXPECT_EQ(accessOff, c.off);
        EXPECT_TRUE(run.machine().interruptsEnabled());
    }
}

TEST(InterruptFlag, OffForTheDacStatusWaitOnlyAndFor6845Programming) {
    CoreRun run(cardOf(CardKind::Vga), pictureOf(8));
    ASSERT_TRUE(setModeFor(run, ADAPTER_VGA));
    std::vector<PortAccess> ports = run.portsOf([] { writeDacEntries(picturePalette(), 4); });
    for (const PortAccess& access : ports) {
        bool statusWait = access.port == 0x3CC || access.port == 0x3DA || access.port == 0x3BA;
        EXPECT_EQ(!access.interruptsEnabled, statusWait) << std::hex << access.port;
    }
    CoreRun hercules(cardOf(CardKind::Hercules), pictureOf(1));
    std::vector<PortAccess> crtc =
        hercules.portsOf([] { program6845(0x20, HERCULES_TEXT_CRTC, 0x0720, 0x2000); });
    ASSERT_GE(crtc.size(), 26u);
    EXPECT_TRUE(crtc.front().interruptsEnabled);  // the mode control write before
    for (size_t i = 1; i + 1 < crtc.size(); ++i) EXPECT_FALSE(crtc[i].interruptsEnabled) << i;
    EXPECT_TRUE(hercules.machine().interruptsEnabled());
}

}  // namespace
