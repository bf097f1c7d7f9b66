// The viewer's run from entry to exit: its failure exits, key codes and the
// steps that depend on the switches.
#include <gtest/gtest.h>

#include "control/texts.h"
#include "model/card_config.h"
#include "tests/support/case_names.h"
#include "tests/support/pictures.h"

namespace {

std::string textOf(const char* text) {
    std::string s = text;
    return s.substr(0, s.find('$'));
}

std::vector<uint8_t> picture(int width, int height, int bits) {
    return buildPictureFile(patternPicture(width, height, bits));
}

TEST(ViewerSequence, NoAdapterWritesItsMessageAndUsageAndLeavesTheScreen) {
    RunResult run = runOn(CardKind::None, picture(64, 8, 1));
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output, "No graphics card available\r\n" + textOf(USAGE_TEXT));
    EXPECT_FALSE(run.displayed);
    EXPECT_EQ(run.modeAtExit, 7);
}

TEST(ViewerSequence, AnAdapterSwitchSkipsDetectionEvenWithoutACard) {
    RunResult run = runOn(CardKind::None, picture(64, 8, 1), " /HER");
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.output, "");
    EXPECT_TRUE(run.displayed);
    EXPECT_EQ(run.adapter, 0x0007);
    EXPECT_EQ(run.exitCode, 13);  // the key wait got Enter
}

struct RefusalCase {
    CardKind card;
    const char* tail;
    int width, height, bits;
};

class Refusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(Refusal, SaysInappropriateAndLeavesTheTextScreen) {
    const RefusalCase& c = GetParam();
    RunResult run = runOn(c.card, picture(c.width, c.height, c.bits), c.tail);
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.output, "Inappropriate video card.\r\n");
    EXPECT_FALSE(run.displayed);
    EXPECT_FALSE(run.finalScreen.graphics);
}

INSTANTIATE_TEST_SUITE_P(Cases, Refusal,
                         ::testing::Values(RefusalCase{CardKind::Vga, " /EGA", 320, 200, 8},
                                           RefusalCase{CardKind::Vga, " /CGA", 64, 8, 2},
                                           RefusalCase{CardKind::Vga, " /HER", 64, 8, 4},
                                           // detection finds EGA; a small 8-bit picture is not probed for
                                           RefusalCase{CardKind::Ega, "", 320, 200, 8},
                                           // the MCGA takes 1-bit pictures into mode 6, not 16 colours
                                           RefusalCase{CardKind::Mcga, "", 640, 480, 4},
                                           // modes the BIOS lacks: the mode read back differs
                                           RefusalCase{CardKind::Ega200, "", 640, 350, 4},
                                           RefusalCase{CardKind::Ega200, "", 640, 200, 1},
                                           RefusalCase{CardKind::Mcga, " /VGA", 640, 480, 4},
                                           RefusalCase{CardKind::Mcga, " /EGA", 640, 350, 4},
                                           RefusalCase{CardKind::Tandy, "", 640, 480, 8},
                                           RefusalCase{CardKind::Cga, " /VGA", 320, 200, 8}),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) {
                             const RefusalCase& c = info.param;
                             return caseName({cardKindName(c.card), c.tail,
                                              std::to_string(c.width) + "x" + std::to_string(c.height),
                                              bitsWord(c.bits)});
                         });

struct KeyCase {
    const char* key;
    int exitCode;
};

class KeyWait : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyWait, EndsWithTheKeysCharacterAndTakesIt) {
    RunResult run = runOn(CardKind::Vga, picture(64, 8, 8), "", GetParam().key);
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.exitCode, GetParam().exitCode);
    EXPECT_EQ(run.keysLeft, 0);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.modeAtDisplayEnd, 0x13);
    EXPECT_EQ(run.modeAtExit, 3);
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyWait,
                         ::testing::Values(KeyCase{"esc", 27}, KeyCase{"enter", 13}, KeyCase{"f1", 0},
                                           KeyCase{"a", 'a'}, KeyCase{"space@40", 32}),
                         [](const ::testing::TestParamInfo<KeyCase>& info) { return caseName({info.param.key}); });

TEST(ViewerSequence, LargeEightBitPicturesAreProbedForASuperVga) {
    RunResult tseng = runOn(CardKind::Tseng, picture(640, 480, 8));
    EXPECT_EQ(tseng.adapter, 0x002E);
    EXPECT_EQ(tseng.modeAtDisplayEnd, 0x2E);
    // A VGA without a chipset: the probe answers VGA, and mode 13h cuts the picture.
    RunResult vga = runOn(CardKind::Vga, picture(640, 480, 8));
    EXPECT_EQ(vga.adapter, 0x0009);
    EXPECT_EQ(vga.modeAtDisplayEnd, 0x13);
    // Small pictures are not probed for: the detected VGA stays.
    RunResult small = runOn(CardKind::Tseng, picture(320, 200, 8));
    EXPECT_EQ(small.adapter, 0x0009);
}

TEST(ViewerSequence, ASwitchedSuperVgaTakesEvenASmallPicture) {
    RunResult run = runOn(CardKind::Paradise, picture(320, 200, 8), " /PAR");
    EXPECT_EQ(run.adapter, 0x005F);
    EXPECT_EQ(run.modeAtDisplayEnd, 0x5F);
}

TEST(ViewerSequence, NoWaitShowsThePictureAndEndsAtOnce) {
    RunResult run = runOn(CardKind::Vga, picture(64, 8, 4), " /W00 /FAD");
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.displayed);
    EXPECT_EQ(run.ticksWaited, 0u);
    EXPECT_EQ(run.modeAtExit, 3);
}

}  // namespace
