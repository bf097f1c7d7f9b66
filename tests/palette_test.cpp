// Palette loads and fades on the model PC.
#include <gtest/gtest.h>

#include <array>

#include "adapters/mode_setup.h"
#include "control/viewer_data.h"
#include "palette/fade.h"
#include "palette/palette_load.h"
#include "model/vga_card.h"
#include "tests/support/core_run.h"
#include "tests/support/pictures.h"

namespace {

using Dac = std::array<uint8_t, 768>;

CardConfig cardOf(CardKind kind) {
    CardConfig config;
    config.kind = kind;
    return config;
}

// Entry 1 sits on the edges of the DAC's six-bit range: 0xFF >> 2 is 0x3F, 3 >> 2 is 0 and 4 >> 2
// is 1, so a load that rounds instead of dropping the low two bits shows up.
PictureSpec pictureOf(int bits) {
    PictureSpec spec = makeSpec(8, 2, bits, true, [](int x, int y) { return uint8_t(x * 2 + y); });
    // Edge components: 0xFF, 3 and 4 in entry 1.
    spec.palette[3] = 0xFF;
    spec.palette[4] = 0x03;
    spec.palette[5] = 0x04;
    return spec;
}

// Three bytes per entry in palette order, so byte 3 * i of the result lines up with byte 3 * i of
// a PictureSpec's palette. The values are the DAC's six-bit ones: shift a palette byte right by 2
// before comparing.
Dac dacOf(Machine& machine) {
    Dac dac{};
    for (int i = 0; i < 256; ++i) machine.card().dacEntry(i, dac.data() + 3 * i);
    return dac;
}

// The DAC contents after every upload of DAC entries.
struct UploadRecorder {
    // The handler keeps a pointer to this object, so the recorder must stay where it was built and
    // outlive any run that may still trace. Building a second recorder on the same run takes over
    // onTrace, and the first then gathers nothing more.
    explicit UploadRecorder(CoreRun& run) : run_(run) {
        run.session().onTrace = [this](TraceEvent event) {
            if (event == TRACE_DAC_UPLOADED) uploads.push_back(dacOf(run_.machine()));
        };
    }
    std::vector<Dac> uploads;

private:
    CoreRun& run_;
};

// The level comes off the eight-bit component first and the result is cut to six bits afterwards;
// the other order would give different steps. 0xFF at level 251 is 4 >> 2 = 1, at level 252 it is
// 3 >> 2 = 0. The subtraction is done in int, so a level above the component clamps to 0 and does
// not wrap.
uint8_t levelled(uint8_t component, int level) { return uint8_t(std::max(0, component - level) >> 2); }

// Counts index writes only, one for each entry when the code sets the index anew every time.
// `highest` is only ever raised, so the caller must start it below any index, such as at -1.
int dacIndexWrites(const std::vector<PortAccess>& ports, int* highest = nullptr) {
    int writes = 0;
    for (const PortAccess& p : ports) {
        if (p.write && p.port == 0x3C8) {
            ++writes;
            if (highest && p.value > *highest) *highest = p.value;
        }
    }
    return writes;
}

// The cast is unchecked: call this only for runs whose card is a VgaCard underneath, as the Vga
// and Ega kinds are used here.
VgaCard& vgaOf(CoreRun& run) { return static_cast<VgaCard&>(run.machine().card()); }

}  // namespace

TEST(WriteDacEntries, WaitsOutRetraceThenWritesEachEntryWithItsIndex) {
    for (bool colour : {true, false}) {
        SCOPED_TRACE(colour ? "colour addresses" : "mono addresses");
        CoreRun run(cardOf(CardKind::Vga), pictureOf(8));
        // Bit 0 of the miscellaneous output register, read at 0x3CC and written at 0x3C2, selects
        // the colour or mono addresses. Clearing it moves the input status register from 0x3DA to
        // 0x3BA, which the code under test has to notice.
        if (!colour) run.run([] { outb(0x3C2, uint8_t(inb(0x3CC) & ~1)); });
        auto ports = run.portsOf([] { writeDacEntries(picturePalette(), 2); });

        // One read of 0x3CC, at least one status read and the nine writes listed below make 11.
        ASSERT_GE(ports.size(), 11u);
        EXPECT_EQ(ports[0].port, 0x3CC);
        size_t i = 1;
        uint16_t status = colour ? 0x3DA : 0x3BA;
        // Bit 3 of the status is set during vertical retrace. Each read but the last must see it
        // set and the last must see it clear, so writing starts at the first read outside retrace,
        // with no further polling.
        while (i < ports.size() && !ports[i].write) {
            EXPECT_EQ(ports[i].port, status);
            bool last = i + 1 < ports.size() && ports[i + 1].write;
            EXPECT_EQ((ports[i].value & 0x08) == 0, last) << "read " << i;
            ++i;
        }
        const PictureSpec spec = pictureOf(8);
        const uint8_t* p = spec.palette.data();
        // The DAC would step its index by itself after three data bytes, yet the index is expected
        // again before entry 1.
        const std::vector<std::pair<uint16_t, uint8_t>> writes = {
            {0x3C6, 0xFF},
            {0x3C8, 0}, {0x3C9, uint8_t(p[0] >> 2)}, {0x3C9, uint8_t(p[1] >> 2)}, {0x3C9, uint8_t(p[2] >> 2)},
            {0x3C8, 1}, {0x3C9, 0x3F}, {0x3C9, 0x00}, {0x3C9, 0x01},
        };
        ASSERT_EQ(ports.size() - i, writes.size());
        for (const auto& [port, value] : writes) {
            EXPECT_EQ(ports[i].port, port);
            EXPECT_EQ(ports[i].value, value);
            ++i;
        }
        EXPECT_TRUE(run.machine().interruptsEnabled());
    }
}

// With fade the same 256 entries are written, but as zeros, so that the picture stays dark until
// the fade-in raises it.
TEST(LoadDac, WritesAll256EntriesOrBlackWithFade) {
    for (bool fade : {false, true}) {
        SCOPED_TRACE(fade ? "fade" : "no fade");
        PictureSpec spec = pictureOf(2);  // fewer bits still load 256 entries
        CoreRun run(cardOf(CardKind::Vga), spec);
        auto ports = run.portsOf([&] {
            viewer.options.fade = fade ? 0xFF : 0;
            loadDac();
        });
        EXPECT_EQ(dacIndexWrites(ports), 256);
        Dac dac = dacOf(run.machine());
        for (int i = 0; i < 768; ++i) ASSERT_EQ(dac[i], fade ? 0 : spec.palette[i] >> 2) << i;
    }
}

TEST(LoadSixteenColours, VgaSetsSixteenDacRegistersAndAnIdentityMap) {
    for (bool fade : {false, true}) {
        SCOPED_TRACE(fade ? "fade" : "no fade");
        PictureSpec spec = pictureOf(3);
        CoreRun run(cardOf(CardKind::Vga), spec);
        run.run([] { biosSetMode(0x12); });
        // Taken after the mode set, which loads DAC registers of its own; the comparison below
        // then shows that entries 16 to 255 were left alone by the load.
        Dac before = dacOf(run.machine());
        auto ports = run.portsOf([&] {
            viewer.options.adapter = ADAPTER_VGA;
            viewer.options.fade = fade ? 0xFF : 0;
            loadSixteenColours();
        });
        // Through the BIOS alone: no status wait, no PEL mask.
        for (const PortAccess& p : ports) EXPECT_TRUE(p.port != 0x3C6 && p.port != 0x3DA) << p.port;
        Dac dac = dacOf(run.machine());
        for (int i = 0; i < 16 * 3; ++i) EXPECT_EQ(dac[i], fade ? 0 : spec.palette[i] >> 2) << i;
        for (int i = 16 * 3; i < 768; ++i) ASSERT_EQ(dac[i], before[i]) << i;
        // Each attribute register n must hold n for pixel value n to reach DAC register n, where
        // the load put its colour.
        for (int n = 0; n < 16; ++n) EXPECT_EQ(vgaOf(run).regs().attr[n], n);
    }
}

TEST(LoadSixteenColours, EgaGetsGradedColourCodesEvenWithFade) {
    PictureSpec spec = pictureOf(4);
    const uint8_t entries[][3] = {
        {0xFF, 0x80, 0x00}, {0x40, 0x40, 0x40}, {0xAA, 0xAA, 0xAA}, {0x33, 0x33, 0x33},
        {0x34, 0x77, 0x78}, {0xBB, 0xBC, 0x00}, {0x00, 0x00, 0xFF},
    };
    // The first code worked through: red 0xFF is grade 3, 0x20 | 0x04; green 0x80 is grade 2,
    // 0x02; blue 0 adds nothing; together 0x26.
    const uint8_t codes[] = {0x26, 0x38, 0x07, 0x00, 0x20 | 0x10 | 0x01, 0x04 | 0x12, 0x09};
    for (size_t i = 0; i < std::size(entries); ++i)
        for (int c = 0; c < 3; ++c) spec.palette[3 * i + c] = entries[i][c];
    for (size_t i = 0; i < std::size(entries); ++i) EXPECT_EQ(egaColourCode(entries[i]), codes[i]) << i;

    CardConfig ega = cardOf(CardKind::Ega);
    CoreRun run(ega, spec);
    run.run([] {
        biosSetMode(0x10);
        viewer.options.adapter = ADAPTER_EGA;
        viewer.options.fade = 0xFF;
        loadSixteenColours();
    });
    // Entries past the table are expected as egaColourCode gives them, which the loop above has
    // checked against fixed codes. Fade is on here, yet the real colours are expected and not
    // black. The mask keeps the six colour bits of the register.
    for (size_t n = 0; n < 16; ++n) {
        uint8_t expected = n < std::size(codes) ? codes[n] : egaColourCode(spec.palette.data() + 3 * n);
        EXPECT_EQ(vgaOf(run).regs().attr[n] & 0x3F, expected) << n;
    }
}

// The grade changes at 0x34, 0x78 and 0xBC, and both sides of each edge are tried. The other two
// components stay 0, so a bit landing on the wrong gun fails the comparison.
TEST(EgaColourCode, GradesEachComponentAtItsEdges) {
    const std::pair<uint8_t, uint8_t> grades[] = {
        {0x00, 0}, {0x33, 0}, {0x34, 1}, {0x77, 1}, {0x78, 2}, {0xBB, 2}, {0xBC, 3}, {0xFF, 3},
    };
    // Grade 1 is the one-third bit, 2 the two-thirds bit, 3 both.
    const uint8_t oneThird[3] = {0x20, 0x10, 0x08}, twoThirds[3] = {0x04, 0x02, 0x01};
    for (int gun = 0; gun < 3; ++gun) {
        for (auto [value, grade] : grades) {
            uint8_t entry[3] = {0, 0, 0};
            entry[gun] = value;
            uint8_t expected = uint8_t(((grade & 1) ? oneThird[gun] : 0) | ((grade & 2) ? twoThirds[gun] : 0));
            EXPECT_EQ(egaColourCode(entry), expected) << "gun " << gun << " value " << int(value);
        }
    }
}

// ---- Fades -------------------------------------------------------------------

TEST(Fade, InAndOutWrite256LevelsInReverseOfEachOther) {
    PictureSpec spec = pictureOf(8);
    spec.palette[6] = 0x02;  // entry 2 red: at most 3, black at every level
    CoreRun run(cardOf(CardKind::Vga), spec);
    run.run([] {
        viewer.options.adapter = ADAPTER_VGA;
        viewer.options.fade = 0xFF;
        // Sets the mode and loads the palette; since fade is already on, the DAC must come out
        // black, which is checked before the fades start.
        ASSERT_TRUE(setDisplayMode());
    });
    Dac loaded = dacOf(run.machine());
    for (uint8_t v : loaded) ASSERT_EQ(v, 0);

    UploadRecorder in(run);
    run.run(fadeIn);
    std::vector<Dac> fadedIn = in.uploads;
    // Replaces the handler of `in`, so the fade-out's uploads go to `out` alone.
    UploadRecorder out(run);
    run.run(fadeOut);
    std::vector<Dac> fadedOut = out.uploads;

    ASSERT_EQ(fadedIn.size(), 256u);
    ASSERT_EQ(fadedOut.size(), 256u);
    // Step k of the fade-in is at level 255 - k and step k of the fade-out at level k, so the
    // fade-in ends and the fade-out begins at level 0, the unchanged palette.
    for (int k = 0; k < 256; ++k) {
        for (int i = 0; i < 768; ++i) {
            ASSERT_EQ(fadedIn[k][i], levelled(spec.palette[i], 255 - k)) << "fade-in step " << k << " byte " << i;
            ASSERT_EQ(fadedOut[k][i], levelled(spec.palette[i], k)) << "fade-out step " << k << " byte " << i;
        }
    }
    // The picture's colours as the load without fade gives them, at the
    // end of the fade-in and the start of the fade-out.
    for (int i = 0; i < 768; ++i) EXPECT_EQ(fadedIn.back()[i], spec.palette[i] >> 2);
    EXPECT_EQ(fadedIn.back(), fadedOut.front());
    // 0xFF: black for the first four steps in, full for the last four.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(fadedIn[k][3], 0);
    // Step 4 is level 251, and (255 - 251) >> 2 is 1. At the other end, step 251 is level 4 and
    // 251 >> 2 is 0x3E, while step 252 gives 252 >> 2 = 0x3F.
    EXPECT_EQ(fadedIn[4][3], 1);
    for (int k = 252; k < 256; ++k) EXPECT_EQ(fadedIn[k][3], 0x3F);
    EXPECT_EQ(fadedIn[251][3], 0x3E);
    for (const Dac& step : fadedIn) EXPECT_EQ(step[6], 0);
    // The fade-out's last level, 255, takes any component down to 0, and the buffer is left that
    // way.
    for (uint8_t v : viewer.fadeBuffer) ASSERT_EQ(v, 0);
}

TEST(Fade, WritesOnlyThePictureEntries) {
    // The count is 2 to the power of the bits, held at 256 above 8 bits and at 1 for zero or
    // negative bits.
    const struct { int bits; int entries; } cases[] = {
        {2, 4}, {3, 8}, {4, 16}, {8, 256}, {9, 256}, {16, 256}, {0, 1}, {-2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("bits " + std::to_string(c.bits));
        // Depths outside 1 to 4 start from an 8-bit picture; the header is then overwritten inside
        // the run, before fadeIn reads the depth from it.
        CoreRun run(cardOf(CardKind::Vga), pictureOf(c.bits > 4 || c.bits < 1 ? 8 : c.bits));
        run.run([&] {
            pictureHeader().bitsPerPixel = int16_t(c.bits);
            viewer.options.adapter = ADAPTER_VGA;
            viewer.options.fade = 0xFF;
            if (c.bits >= 1) {
                ASSERT_TRUE(setDisplayMode());
            }
        });
        int highest = -1;
        // Each of the 256 levels writes the picture's entries once: 2 bits give 256 * 4 = 1024
        // index writes, the highest index being 3.
        EXPECT_EQ(dacIndexWrites(run.portsOf(fadeIn), &highest), 256 * c.entries);
        EXPECT_EQ(highest, c.entries - 1);
        if (c.bits == 2) {
            // Entries 4-15 stay black from the load; the pixels never use them.
            Dac dac = dacOf(run.machine());
            for (int i = 4 * 3; i < 16 * 3; ++i) EXPECT_EQ(dac[i], 0) << i;
            for (int i = 0; i < 4 * 3; ++i) EXPECT_EQ(dac[i], pictureOf(2).palette[i] >> 2) << i;
        }
    }
}

// FadeBuffer shares its area with the BIOS answers of the detection and the
// VESA ModeInfoBlock: the load before the fade-in is black all the same
// (8 bits: one upload; 16 colours go through the BIOS), the VESA banks still
// move, and the fade ends on the screen a run without /FAD shows.
TEST(Fade, SharesItsAreaWithTheBiosAnswers) {
    const struct { CardKind card; int width, height, bits; } cases[] = {
        {CardKind::Vesa, 640, 480, 8}, {CardKind::Tseng, 640, 480, 8},
        {CardKind::Vga, 320, 200, 8},  {CardKind::Vga, 640, 480, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(cardKindName(c.card) + std::string(" bits ") + std::to_string(c.bits));
        RunRequest request;
        request.file = buildPictureFile(patternPicture(c.width, c.height, c.bits));
        request.card = cardOf(c.card);
        request.commandTail = " /FAD /W00";
        request.recordDacUploads = true;
        RunResult faded = runPicture(request);
        size_t loads = c.bits == 8 ? 1 : 0;
        // One black load where the DAC is written directly, then 256 uploads for the fade-in and
        // 256 for the fade-out.
        ASSERT_EQ(faded.dacUploads.size(), loads + 256 + 256);
        if (loads) {
            EXPECT_EQ(faded.dacUploads.front(), Dac{});
        }
        RunResult plain = runOn(c.card, request.file, " /W00");
        // Makes sure that the reference run reached a graphics screen, so that the pixel
        // comparison below means something.
        ASSERT_TRUE(plain.displayScreen.graphics);
        EXPECT_EQ(faded.displayScreen.pixels, plain.displayScreen.pixels);
    }
}
