// Input Status 1 (3DAh colour / 3BAh mono), read only.
//   bit 0: 1 = not in active display (horizontal or vertical blanking)
//   bit 3: 1 = vertical retrace
// The beam position comes from the simulated clock and the timing the CRTC
// holds: dot clock from Miscellaneous Output bits 2-3, horizontal total in
// characters (CRTC 00h), character width (Sequencer 01h bit 0), vertical
// total, display end and retrace start/end (CRTC 06h, 12h, 10h, 11h and the
// overflow bits in 07h). So the retrace comes once a frame at the rate the
// mode really has (about 70 Hz for 400- and 350-line modes, 60 Hz at 480
// lines) and lasts the two or so lines the CRTC programs.
// Any read also puts the attribute flip-flop back to its index state.
// Miscellaneous Output itself is plain storage (write 3C2h, read 3CCh); the
// port decode that its bit 0 selects is in vga_card.cpp.
#include "model/vga_card.h"

namespace {
struct Beam {
    bool displayOff;   // blanking, horizontal or vertical
    bool retrace;      // vertical retrace
};

Beam beamAt(uint64_t cycles, const VgaRegisters& r, bool ega) {
    const uint8_t* c = r.crtc;
    uint32_t dotClock;
    int charWidth;
    uint32_t hTotal;
    uint32_t vTotal, vDisplay, vRetrace;
    if (ega) {
        dotClock = (r.misc & 0x0C) ? 16257000 : 14318180;
        charWidth = 8;
        hTotal = c[0x00] + 2u;
        vTotal = c[0x06] + ((c[0x07] & 0x01) << 8) + 1u;
        vDisplay = c[0x12] + ((c[0x07] & 0x02) << 7) + 1u;
        vRetrace = c[0x10] + ((c[0x07] & 0x04) << 6);
    } else {
        dotClock = ((r.misc >> 2) & 3) == 1 ? 28322000 : 25175000;
        charWidth = (r.seq[1] & 1) ? 8 : 9;
        hTotal = c[0x00] + 5u;
        vTotal = c[0x06] + ((c[0x07] & 0x01) << 8) + ((c[0x07] & 0x20) << 4) + 2u;
        vDisplay = c[0x12] + ((c[0x07] & 0x02) << 7) + ((c[0x07] & 0x40) << 3) + 1u;
        vRetrace = c[0x10] + ((c[0x07] & 0x04) << 6) + ((c[0x07] & 0x80) << 2);
    }
    uint32_t hDisplay = (c[0x01] + 1u) * charWidth;
    uint32_t dotsPerLine = hTotal * charWidth;
    if (vTotal < 2 || vDisplay >= vTotal) return {true, false};
    // Retrace ends when the low four bits of the line count match CRTC 11h.
    uint32_t retraceLines = ((c[0x11] & 0x0F) - (vRetrace & 0x0F)) & 0x0F;
    if (retraceLines == 0) retraceLines = 16;

    unsigned __int128 dots = (unsigned __int128)cycles * dotClock / TIMER_HZ;
    uint64_t inFrame = uint64_t(dots % (uint64_t(dotsPerLine) * vTotal));
    uint32_t line = uint32_t(inFrame / dotsPerLine);
    uint32_t dot = uint32_t(inFrame % dotsPerLine);
    Beam beam;
    beam.displayOff = line >= vDisplay || dot >= hDisplay;
    beam.retrace = line >= vRetrace && line < vRetrace + retraceLines;
    return beam;
}
}  // namespace

uint8_t VgaCard::status1Read() {
    regs_.attrData = false;
    Beam beam = beamAt(now(), regs_, isEga());
    uint8_t value = (beam.displayOff ? 0x01 : 0) | (beam.retrace ? 0x08 : 0);
    return chipset_ ? chipset_->status1(value) : value;
}
