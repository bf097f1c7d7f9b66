// The switch scan, as a table of command tails.
#include <gtest/gtest.h>

#include "control/switches.h"
#include "control/texts.h"
#include "control/viewer_data.h"
#include "platform/host/session.h"
#include "tests/support/case_names.h"
#include "tests/support/pictures.h"

namespace {

// The defaults are what the options must hold when the scan recognises no switch, so a table row
// states only what its tail changes. All six fields are compared for each tail, which also catches
// a switch that sets a field it should leave alone.
struct Expected {
    uint16_t adapter = ADAPTER_NONE;
    uint8_t banked = 0;
    uint8_t keepGraphics = 0;
    uint8_t fade = 0;
    uint16_t waitSeconds = WAIT_FOR_KEY;
    uint16_t keyEndsWait = 0;
};

struct TailCase {
    const char* tail;
    int bitsPerPixel;
    Expected expected;
};

void scan() { parseSwitches(); }

class SwitchScan : public ::testing::TestWithParam<TailCase> {};

// Loads a small picture of the case's depth with the tail, runs only the switch scan in the
// session, and then reads the result from viewer.options. The depth matters because the super VGA
// switches depend on it.
TEST_P(SwitchScan, FillsTheOptions) {
    const TailCase& c = GetParam();
    ModelSession session(CardConfig{});
    ASSERT_TRUE(session.load(buildPictureFile(patternPicture(8, 2, c.bitsPerPixel)), c.tail, nullptr));
    session.run(scan);
    // A tail that ends the program belongs in SwitchExit below; the output is shown to tell why it
    // ended.
    ASSERT_FALSE(session.exited) << session.machine().output;
    EXPECT_EQ(viewer.options.adapter, c.expected.adapter);
    EXPECT_EQ(viewer.options.banked, c.expected.banked);
    EXPECT_EQ(viewer.options.keepGraphics, c.expected.keepGraphics);
    EXPECT_EQ(viewer.options.fade, c.expected.fade);
    EXPECT_EQ(viewer.options.waitSeconds, c.expected.waitSeconds);
    EXPECT_EQ(viewer.options.keyEndsWait, c.expected.keyEndsWait);
}

// `banked` is 0xFF in the rows where a super VGA adapter is kept, and 0 where the choice falls
// back to plain VGA.
Expected adapter(uint16_t id, uint8_t banked = 0) {
    Expected e;
    e.adapter = id;
    e.banked = banked;
    return e;
}
Expected waitFor(uint16_t seconds) {
    Expected e;
    e.waitSeconds = seconds;
    return e;
}

// The rows pin down how the scan steps through the tail. Letters match in either case, and a
// switch needs no space around it, as x/CGAy shows. An unknown switch is passed over. /W takes at
// most two digits, so /W123 waits 12 seconds, and /W0 means 0 seconds, which differs from the
// WAIT_FOR_KEY left by a /W without digits.
INSTANTIATE_TEST_SUITE_P(
    Tails, SwitchScan,
    ::testing::Values(
        TailCase{"", 8, Expected{}},
        TailCase{" /CGA", 1, adapter(ADAPTER_CGA)},
        TailCase{" /vga", 8, adapter(ADAPTER_VGA)},
        TailCase{" /Vga", 8, adapter(ADAPTER_VGA)},
        TailCase{" x/CGAy", 1, adapter(ADAPTER_CGA)},
        TailCase{" /XYZ      /HER", 1, adapter(ADAPTER_HERCULES)},
        TailCase{" /VG", 8, Expected{}},                       // cut short by the tail's end
        TailCase{" /PAR", 8, adapter(ADAPTER_PARADISE, 0xFF)},
        TailCase{" /PAR", 4, adapter(ADAPTER_VGA)},            // super VGA only above 4 bits
        TailCase{" /ati", 8, adapter(ADAPTER_ATI, 0xFF)},
        TailCase{" /TRI", 8, adapter(ADAPTER_TRIDENT, 0xFF)},
        TailCase{" /TNG", 8, adapter(ADAPTER_TSENG, 0xFF)},
        TailCase{" /OAK", 8, adapter(ADAPTER_OAK, 0xFF)},
        TailCase{" /VSA", 8, adapter(ADAPTER_VESA, 0xFF)},
        TailCase{" /VSA", 2, adapter(ADAPTER_VGA)},
        TailCase{" /PAR /VGA", 8, adapter(ADAPTER_VGA)},      // the last adapter switch decides
        TailCase{" /VGA /PAR", 8, adapter(ADAPTER_PARADISE, 0xFF)},
        TailCase{" /W5", 8, waitFor(5)},
        TailCase{" /W05", 8, waitFor(5)},
        TailCase{" /W99", 8, waitFor(99)},
        TailCase{" /W00", 8, waitFor(0)},
        TailCase{" /W0", 8, waitFor(0)},
        TailCase{" /W123", 8, waitFor(12)},
        TailCase{" /Wx5", 8, Expected{}},
        TailCase{" /W", 8, Expected{}},
        TailCase{" /W7 /W", 8, waitFor(7)},                    // a /W without digits changes nothing
        TailCase{" /?", 8, Expected{}},                        // the window takes the '?' with it
        TailCase{" /W5/FAD", 8, waitFor(5)},                   // /W5/ eats the '/' of /FAD
        TailCase{" /W5 /FAD", 8, [] { Expected e = waitFor(5); e.fade = 0xFF; return e; }()},
        TailCase{" /VGA/FAD/KEY", 8,
                 [] { Expected e = adapter(ADAPTER_VGA); e.fade = 0xFF; e.keyEndsWait = 0xFFFF; return e; }()},
        TailCase{" /dis", 8, [] { Expected e; e.keepGraphics = 0xFF; return e; }()}),
    [](const ::testing::TestParamInfo<TailCase>& info) {
        // gtest needs a different name for each case. The depth is part of it because /PAR and
        // /VSA each appear at two depths, and the empty tail gets a word of its own.
        return caseName({*info.param.tail ? info.param.tail : "NoTail", bitsWord(info.param.bitsPerPixel)});
    });

struct ExitCase {
    const char* tail;
    const char* text;  // "usage+version" or "version"
};

// Tails that make the scan write a text and end the program, instead of filling the options.
class SwitchExit : public ::testing::TestWithParam<ExitCase> {};

// DOS prints a string up to its '$', so the sign ends the text and never reaches the output. A
// text without one comes back whole.
std::string withoutDollar(const char* text) {
    std::string s = text;
    return s.substr(0, s.find('$'));
}

TEST_P(SwitchExit, WritesItsTextAndEndsWithZero) {
    const ExitCase& c = GetParam();
    ModelSession session(CardConfig{});
    ASSERT_TRUE(session.load(buildPictureFile(patternPicture(8, 2, 8)), c.tail, nullptr));
    session.run(scan);
    ASSERT_TRUE(session.exited);
    EXPECT_EQ(session.exitCode, 0);
    std::string expected = withoutDollar(VERSION_TEXT);
    // The usage text comes first and the version text follows it. The whole output is compared, so
    // anything extra fails too.
    if (std::string(c.text) == "usage+version") expected = withoutDollar(USAGE_TEXT) + expected;
    EXPECT_EQ(session.machine().output, expected);
}

// A '?' counts even directly after other letters, and /VER ends the program whether another switch
// stands before or after it.
INSTANTIATE_TEST_SUITE_P(Tails, SwitchExit,
                         ::testing::Values(ExitCase{" ?", "usage+version"}, ExitCase{" abc?", "usage+version"},
                                           ExitCase{" /VER", "version"}, ExitCase{" /CGA /VER", "version"},
                                           ExitCase{" /VER /CGA", "version"}, ExitCase{" /ver", "version"}),
                         [](const ::testing::TestParamInfo<ExitCase>& info) { return caseName({info.param.tail}); });

TEST(SwitchTexts, UsageHasSixteenIndentedLinesAndNoDollarInside) {
    std::string usage = withoutDollar(USAGE_TEXT);
    int lines = 0;
    size_t start = 0;
    // Each step takes one line up to its "\r\n" and moves past both characters, so a last line
    // without them fails the test.
    while (start < usage.size()) {
        size_t end = usage.find("\r\n", start);
        ASSERT_NE(end, std::string::npos);
        EXPECT_EQ(usage.substr(start, 7), "       ");
        ++lines;
        start = end + 2;
    }
    EXPECT_EQ(lines, 16);
    std::string version = withoutDollar(VERSION_TEXT);
    // The searched text is 48 characters long, counting "\r\n" as two, so finding it at size - 48
    // means the version text ends with it.
    EXPECT_EQ(version.find("number of the software in this picture is 1.5.\r\n"), version.size() - 48);
    // The first '$' is also the last character, so nothing is cut off when DOS prints the text.
    EXPECT_EQ(std::string(USAGE_TEXT).find('$'), std::string(USAGE_TEXT).size() - 1);
}

}  // namespace
