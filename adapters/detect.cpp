// Adapter detection and the super VGA probe.
//
// The probe order matters: the VESA BIOS Extension first, since any card
// with mode 0x0101 is best driven through it; then the two chipsets that sign
// their ROM (Paradise "VGA=", ATI "761295520"), which cost only reads; then
// the register tests, least intrusive first: the Trident version read (whose
// 0x02, an 8800CS without the 8900's banking, ends the probe as plain VGA),
// the Oak index port, and last the Tseng test, which enables the ET4000
// extension key and toggles two registers.
#include "adapters/detect.h"

#include "adapters/bios_blocks.h"
#include "adapters/ports.h"
#include "control/viewer_data.h"
#include "picture/layout.h"
#include "platform/platform.h"

namespace {

const char PARADISE_SIGNATURE[] = "VGA=";
const char ATI_SIGNATURE[] = "761295520";
// Trident version register values of the 8900 family and later chips.
const uint8_t TRIDENT_VERSIONS[] = {0x03, 0x04, 0x13, 0x23, 0x83, 0x93};

// Points the attribute controller at register 0x16 (display kept on): a
// status read resets its flip-flop to the index state.
void selectTsengAttribute(uint16_t status) {
    inb(status);
    ioDelay();
    outb(PORT_ATTRIBUTE, ATTR_TSENG_MISC_ON);
    ioDelay();
}

// The tick count. The read clears the BIOS's midnight flag, which DOS
// needs to move its date on: a read that returned it sets it again.
__attribute__((noinline)) uint32_t tickCount() {
    uint8_t midnight;
    uint32_t ticks = biosTickCount(midnight);
    if (midnight) farWrite8(SEGMENT_BIOS_DATA, BDA_MIDNIGHT_FLAG, midnight);
    return ticks;
}

}  // namespace

bool herculesTest() {
    // The Hercules card's status bit 7 changes once a frame; a monochrome
    // display adapter's stays as it is (set). The search ends after the
    // second tick the count moves on, a whole tick (55 ms, some three
    // frames) after it began.
    uint8_t first = inb(PORT_MONO_STATUS);
    uint32_t ticks = tickCount();
    uint8_t moves = 2;
    do {
        if ((inb(PORT_MONO_STATUS) ^ first) & HERCULES_STATUS_VSYNC) return true;
        uint32_t now = tickCount();
        if (now != ticks) --moves;
        ticks = now;
    } while (moves);
    return false;
}

void detectAdapter() {
    AdapterId adapter;
    // The MCGA has mode 13h and the CGA modes, nothing planar: 256-colour
    // pictures go to mode 13h, the others to the CGA's mode 6, which takes
    // only 1-bit ones. Its display combination code is asked first, as a
    // BIOS that answers the functionality call would pass it for a VGA.
    if (uint8_t(biosDisplayCombination() - DISPLAY_MCGA_FIRST) < DISPLAY_MCGA_COUNT)
        adapter = pictureHeader().bitsPerPixel > 4 ? ADAPTER_VGA : ADAPTER_CGA;
    else if (biosFunctionalityInfo(viewer.functionalityInfo) == 0x1B) adapter = ADAPTER_VGA;
    // Only an EGA BIOS, which changes BL of the EGA information call, makes
    // an EGA. Memory at A000 proves nothing: a real EGA's text mode maps only
    // B800, and PCs with 704 KB, the Tandy 1000 and the PCjr have RAM there,
    // which the viewer leaves alone.
    else if (biosEgaInformation() != EGA_INFO_REQUEST) adapter = ADAPTER_EGA;
    // Without an EGA or VGA BIOS, any BIOS mode but 7 counts as CGA.
    else if (biosGetMode() != 7) adapter = ADAPTER_CGA;
    else adapter = herculesTest() ? ADAPTER_HERCULES : ADAPTER_NONE;
    viewer.options.adapter = adapter;
}

bool romSignatureMatches(uint16_t offset, const char* text, uint16_t length) {
    for (; length; --length)
        if (farRead8(SEGMENT_VIDEO_ROM, offset++) != uint8_t(*text++)) return false;
    return true;
}

bool vbeListsMode101() {
    uint16_t offset = blockWord(viewer.vbeInfo, VBE_INFO_MODE_LIST);
    uint16_t segment = blockWord(viewer.vbeInfo, VBE_INFO_MODE_LIST + 2);
    // A list without its end mark ends with the last whole word of the
    // 64 KB segment its pointer names: the walk never wraps round.
    while (offset != 0xFFFF) {
        uint16_t mode = farRead16(segment, offset);
        if (mode == VBE_MODE_640X480X256) return true;
        if (mode == VBE_MODE_LIST_END || offset == 0xFFFE) return false;
        offset += 2;
    }
    return false;
}

AdapterId tsengTest() {
    uint16_t base = crtPortBase();
    uint16_t status = uint16_t(base + 0x0A);  // 0x3DA / 0x3BA

    // The key; it stays enabled whatever the outcome.
    outb(PORT_HERCULES_CONFIG, TSENG_KEY_CONFIG);
    outb(uint16_t(base + 0x08), TSENG_KEY_MODE);  // mode control 0x3D8 / 0x3B8

    // Attribute register 0x16 (ATC Miscellaneous): flip bit 4, read it back,
    // restore it.
    selectTsengAttribute(status);
    uint8_t old = inb(PORT_ATTRIBUTE_READ);
    selectTsengAttribute(status);
    outb(PORT_ATTRIBUTE, uint8_t(old ^ 0x10));
    selectTsengAttribute(status);
    uint8_t back = inb(PORT_ATTRIBUTE_READ);
    selectTsengAttribute(status);
    outb(PORT_ATTRIBUTE, old);
    if (back == old) return ADAPTER_VGA;

    // CRT controller register 0x33 (extended start address): flip the low
    // 4 bits, read back, restore.
    uint16_t index = uint16_t(crtPortBase() + 0x04);  // 0x3D4 / 0x3B4
    uint16_t data = uint16_t(index + 1);
    outb(index, CRTC_TSENG_EXTENDED_START);
    ioDelay();
    old = inb(data);
    ioDelay();
    outb(data, uint8_t(old ^ 0x0F));
    ioDelay();
    back = inb(data);
    ioDelay();
    outb(data, old);
    return ((back ^ old) & 0x0F) ? ADAPTER_TSENG : ADAPTER_VGA;
}

AdapterId probeSuperVga() {
    if (vbeControllerInfo(viewer.vbeInfo) == VBE_SUCCESS && vbeListsMode101()) return ADAPTER_VESA;
    if (romSignatureMatches(ROM_PARADISE_SIGNATURE, PARADISE_SIGNATURE, 4)) return ADAPTER_PARADISE;
    if (romSignatureMatches(ROM_ATI_SIGNATURE, ATI_SIGNATURE, 9)) return ADAPTER_ATI;

    uint8_t version = readIndexedRegister(PORT_SEQUENCER_INDEX, SEQ_TRIDENT_VERSION);
    if (version == 0x02) return ADAPTER_VGA;
    for (uint8_t i = 0; i < sizeof TRIDENT_VERSIONS; ++i)
        if (version == TRIDENT_VERSIONS[i]) return ADAPTER_TRIDENT;

    outb(PORT_OAK_INDEX, OAK_ID_PROBE);
    ioDelay();
    uint8_t id = inb(PORT_OAK_INDEX);
    if (id == 0x5A || id == 0x7A) return ADAPTER_OAK;

    return tsengTest();
}
