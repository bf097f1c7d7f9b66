// What each card of the PC model answers to the calls and tests by which a
// program tells the display adapters apart, and which modes its BIOS sets:
// the answers measured on the emulators' machines of the same kind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/card_config.h"
#include "model/machine.h"

namespace {

struct Answers {
    CardKind kind;
    bool a000Ram;                // CardConfig::unmappedA000Floats = false
    uint16_t displayCombination; // AL, BL of AX=1A00h BX=0 (AL 00: not supported)
    uint8_t functionality;       // AL of AX=1B00h
    uint16_t egaInformation;     // BL, CL of AH=12h BL=10h CX=FFFFh (BL 10h: no EGA BIOS)
    bool a000Answers;            // in the text mode of power-on
    std::vector<int> modesSet;   // of 06h, 0Dh, 10h, 11h, 12h, 13h: the modes AH=0Fh reads back after AH=00h
};

const uint8_t kTriedModes[] = {0x06, 0x0D, 0x10, 0x11, 0x12, 0x13};

TEST(ModelMachineAnswers, EachCardAnswersAsItsKindOfMachine) {
    const Answers cases[] = {
        {CardKind::Cga, false, 0x0000, 0x00, 0x10FF, false, {0x06}},
        {CardKind::Cga, true, 0x0000, 0x00, 0x10FF, true, {0x06}},
        {CardKind::Tandy, false, 0x0000, 0x00, 0x10FF, true, {0x06}},
        {CardKind::Hercules, false, 0x0000, 0x00, 0x10FF, false, {}},
        {CardKind::Hercules, true, 0x0000, 0x00, 0x10FF, true, {}},
        {CardKind::Ega, false, 0x0000, 0x00, 0x0309, false, {0x10}},
        {CardKind::Ega200, false, 0x0000, 0x00, 0x0307, false, {}},
        {CardKind::Mcga, false, 0x1A0C, 0x1B, 0x10FF, true, {0x06, 0x13}},
        {CardKind::Vga, false, 0x1A08, 0x1B, 0x0309, false, {0x06, 0x10, 0x12, 0x13}},
    };
    for (const Answers& c : cases) {
        SCOPED_TRACE(std::string(cardKindName(c.kind)) + (c.a000Ram ? " with RAM at A000" : ""));
        CardConfig config;
        config.kind = c.kind;
        config.unmappedA000Floats = !c.a000Ram;
        Machine machine(makeCard(config));
        auto call = [&](uint16_t ax, uint16_t bx, uint16_t cx = 0) {
            Registers r;
            r.ax = ax;
            r.bx = bx;
            r.cx = cx;
            r.es = 0x0050;  // a buffer in low memory for AX=1B00h
            r.di = 0;
            machine.interrupt(0x10, r);
            return r;
        };
        Registers r = call(0x1A00, 0);
        EXPECT_EQ(uint16_t(r.al() << 8 | r.bl()), c.displayCombination);
        EXPECT_EQ(call(0x1B00, 0).al(), c.functionality);
        r = call(0x1200, 0xFF10, 0xFFFF);
        EXPECT_EQ(uint16_t(r.bl() << 8 | (r.bl() == 0x10 ? r.bh() : r.cl())), c.egaInformation);

        machine.write16(0xA0000, 0x5AA5);
        EXPECT_EQ(machine.read16(0xA0000) == 0x5AA5, c.a000Answers);

        int textMode = machine.card().currentMode();
        std::vector<int> set;
        for (uint8_t mode : kTriedModes) {
            call(mode, 0);
            if (call(0x0F00, 0).al() == mode) set.push_back(mode);
            call(uint16_t(textMode), 0);
            ASSERT_EQ(call(0x0F00, 0).al(), textMode);
        }
        EXPECT_EQ(set, c.modesSet);
    }
}

}  // namespace
