// The timed wait, the timer hook and the keys, and the return to text mode.
#include <gtest/gtest.h>

#include "adapters/mode_setup.h"
#include "control/viewer.h"
#include "model/card_config.h"
#include "model/hercules_card.h"
#include "platform/host/session.h"
#include "tests/support/case_names.h"
#include "tests/support/pictures.h"

namespace {

std::vector<uint8_t> smallPicture(int bits = 8) { return buildPictureFile(patternPicture(64, 16, bits)); }

struct WaitCase {
    const char* tail;
    const char* keys;
    uint32_t ticksWaited;
    int exitCode;
    int keysLeft;
};

class TimedWait : public ::testing::TestWithParam<WaitCase> {};

TEST_P(TimedWait, CountsTicksAndHandlesKeys) {
    const WaitCase& c = GetParam();
    RunResult run = runOn(CardKind::Vga, smallPicture(), c.tail, c.keys);
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.ticksWaited, c.ticksWaited);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.keysLeft, c.keysLeft);
    EXPECT_TRUE(run.tickVectorRestored);
    // A timed wait reads the vector, sets it and puts it back, each through
    // DOS with interrupts off; the plain key wait touches no vector.
    bool timed = std::string(c.tail).find("/W") != std::string::npos;
    EXPECT_EQ(run.vectorCalls, timed ? 3 : 0);
    EXPECT_EQ(run.vectorCallsInterruptsOn, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TimedWait,
    ::testing::Values(WaitCase{" /W01", "", 18, 0, 0},                // 18 ticks a second, not 18.2
                      WaitCase{" /W99", "", 1782, 0, 0},
                      WaitCase{" /W05 /KEY", "x@30", 30, 'x', 1},     // pressed at tick 30: ends there
                      WaitCase{" /W05 /KEY", "esc", 1, 27, 1},        // typed ahead: the first tick ends it
                      WaitCase{" /W05 /KEY", "f2", 1, 0, 1},          // no character: exit code 0
                      WaitCase{" /W02", "q@5,w", 36, 0, 2},           // without /KEY keys stay unread
                      WaitCase{" /KEY", "y", 0, 'y', 0}),             // /KEY alone: the plain key read
    [](const ::testing::TestParamInfo<WaitCase>& info) {
        const WaitCase& c = info.param;
        return caseName({c.tail, *c.keys ? std::string("Keys_") + c.keys : "NoKeys"});
    });

TEST(TimedWait, AKeyPressedDuringTheWaitEndsItAtThatTick) {
    RunResult run = runOn(CardKind::Vga, smallPicture(), " /W05 /KEY", "x@30");
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.ticksElapsed, 30u);
    EXPECT_TRUE(run.keyEndedWait);
    EXPECT_EQ(run.exitCode, 'x');
}

TEST(TimedWait, TheKeyLeftByOneRunEndsTheNextAtItsFirstTick) {
    // The key that ended the first wait stays in the buffer; a second run on
    // the same machine sees it at once.
    ModelSession session(CardConfig{});
    ASSERT_TRUE(session.load(smallPicture(), " /W03 /KEY", nullptr));
    ScriptedKey key{'k', 0x25, -1};
    session.machine().pushKey(key);
    session.run([] { runViewer(); });
    EXPECT_EQ(session.exitCode, 'k');
    EXPECT_EQ(session.machine().keysInBuffer(), 1);
}

struct TextModeCase {
    CardKind card;
    const char* tail;
    int bits;
    int modeAtExit;
    int startMode = -1;
};

class TextModeAtExit : public ::testing::TestWithParam<TextModeCase> {};

TEST_P(TextModeAtExit, IsTheAdaptersStandardTextMode) {
    const TextModeCase& c = GetParam();
    CardConfig config;
    config.kind = c.card;
    config.startMode = c.startMode;
    RunResult run = runOn(config, buildPictureFile(patternPicture(640, 480, c.bits)), c.tail);
    ASSERT_TRUE(run.exited);
    ASSERT_TRUE(run.displayed);
    EXPECT_EQ(run.modeAtExit, c.modeAtExit);
    EXPECT_FALSE(run.finalScreen.graphics);
}

INSTANTIATE_TEST_SUITE_P(
    Adapters, TextModeAtExit,
    ::testing::Values(TextModeCase{CardKind::Cga, "", 1, 3}, TextModeCase{CardKind::Hercules, "", 1, 7},
                      TextModeCase{CardKind::Hercules, " /HER", 1, 7}, TextModeCase{CardKind::Ega, "", 4, 3}, TextModeCase{CardKind::Ega, " /EGA", 4, 3},
                      TextModeCase{CardKind::Vga, "", 4, 3}, TextModeCase{CardKind::Vga, "", 8, 3},
                      TextModeCase{CardKind::Paradise, "", 8, 3}, TextModeCase{CardKind::Ati, "", 8, 3},
                      TextModeCase{CardKind::Trident, "", 8, 3}, TextModeCase{CardKind::Tseng, "", 8, 3},
                      TextModeCase{CardKind::Oak, "", 8, 3}, TextModeCase{CardKind::Vesa, "", 8, 3},
                      TextModeCase{CardKind::Vga, " /CGA", 1, 3}),
    [](const ::testing::TestParamInfo<TextModeCase>& info) {
        const TextModeCase& c = info.param;
        return caseName({cardKindName(c.card), c.tail, bitsWord(c.bits),
                         c.startMode < 0 ? "" : "FromMode" + std::to_string(c.startMode)});
    });

TEST(TextMode, HerculesIsProgrammedBackToTextForReal) {
    CardConfig config;
    config.kind = CardKind::Hercules;
    ModelSession session(config);
    ASSERT_TRUE(session.load(buildPictureFile(patternPicture(720, 348, 1)), " /W00", nullptr));
    session.run([] { runViewer(); });
    ASSERT_TRUE(session.exited);
    auto& card = static_cast<HerculesCard&>(session.machine().card());
    EXPECT_EQ(card.configSwitch(), 0x00);
    EXPECT_EQ(card.modeControl() & 0x0A, 0x08);  // text, display on
    for (int r = 0; r < 12; ++r) EXPECT_EQ(card.crtcRegister(r), HERCULES_TEXT_CRTC[r]) << r;
    EXPECT_FALSE(card.screen().graphics);
}

TEST(TextMode, KeepGraphicsLeavesThePictureAndWithFadeABlackScreen) {
    std::vector<uint8_t> file = buildPictureFile(patternPicture(320, 200, 8));
    RunResult kept = runOn(CardKind::Vga, file, " /DIS /W00");
    ASSERT_TRUE(kept.finalScreen.graphics);
    EXPECT_EQ(kept.modeAtExit, 0x13);
    EXPECT_EQ(kept.finalScreen.pixels, kept.displayScreen.pixels);
    RunResult faded = runOn(CardKind::Vga, file, " /DIS /FAD /W00");
    ASSERT_TRUE(faded.finalScreen.graphics);
    EXPECT_TRUE(std::all_of(faded.finalScreen.pixels.begin(), faded.finalScreen.pixels.end(),
                            [](uint32_t p) { return p == 0; }));
    EXPECT_EQ(faded.displayScreen.pixels, kept.displayScreen.pixels);  // faded in to the same picture
}

}  // namespace
