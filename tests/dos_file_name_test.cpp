// DOS names from the names of pictures: upper case, 8 characters, the
// characters DOS takes, accented letters as their plain letters, one '_'
// for each other character (not for each of its bytes), no device names.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tools/lib/dos_file_name.h"

namespace {

TEST(DosFileStem, MakesAnyNameAValidDosNameAndSaysWhenItChanged) {
    const struct {
        const char* stem;
        const char* name;
        bool changed;
    } cases[] = {
        {"SUNSET", "SUNSET", false},
        {"sunset", "SUNSET", false},
        {"my holiday", "MY_HOLID", true},
        {"con", "CON_", true},
        {"lpt1", "LPT1_", true},
        {"com0", "COM0", false},
        {"", "PICTURE", true},
        {"\xC3\xBCn\xC3\xAF\x63\xC3\xB6\x64\xC3\xA9", "UNICODE", true},        // ünïcödé
        {"Stra\xC3\x9F\x65", "STRASSE", true},                                 // Straße
        {"\xC3\x86gir \xC3\x98ster", "AEGIR_OS", true},                        // Ægir Øster
        {"\xC5\x81\xC3\xB3\x64\xC5\xBA", "LODZ", true},                       // Łódź
        {"\xC5\x93uvre", "OEUVRE", true},                                     // œuvre
        {"\xE5\xB1\xB1\xE6\xB0\xB4", "__", true},                             // two CJK characters
        {"x\xE2\x80\x93y", "X-Y", true},                                      // an en dash
        {"\xFF\xC3", "__", true},                                             // bytes of no character
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", "EEEEEEEE", true},
    };
    for (const auto& c : cases) {
        bool changed = !c.changed;
        std::string why;
        EXPECT_EQ(dosFileStem(c.stem, changed, &why), c.name) << c.stem;
        EXPECT_EQ(changed, c.changed) << c.stem;
        EXPECT_EQ(why.empty(), !c.changed) << c.stem << ": " << why;
    }
}

TEST(NumberedDosStem, TakesTheFirstFreeNumberWithinEightCharacters) {
    EXPECT_EQ(numberedDosStem("SUNSET", {"SUNSET"}), "SUNSET~2");
    EXPECT_EQ(numberedDosStem("MY_HOLID", {"MY_HOLID", "MY_HOL~2"}), "MY_HOL~3");
    std::set<std::string> used = {"A"};
    for (int n = 2; n <= 9; ++n) used.insert("A~" + std::to_string(n));
    EXPECT_EQ(numberedDosStem("A", used), "A~10");
}

}  // namespace
