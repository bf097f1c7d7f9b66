// The 6845 register file, its frame timing and the BIOS data area fields of
// the 6845-based cards.
#include "model/mc6845.h"

#include "model/clock.h"
#include "model/machine.h"

void Mc6845::load(const uint8_t* values, int count) {
    for (int i = 0; i < count && i < REGISTER_COUNT; ++i) registers_[i] = values[i];
}

Mc6845::Beam Mc6845::beamAt(uint64_t cycles, uint32_t dotClockHz, uint32_t dotsPerCharacter,
                            const uint8_t* fallback) const {
    const uint8_t* r = registers_;
    uint32_t characterTotal = uint32_t(r[0]) + 1;
    uint32_t rowLines = uint32_t(r[9] & 0x1F) + 1;
    uint32_t linesPerFrame = (uint32_t(r[4] & 0x7F) + 1) * rowLines + (r[5] & 0x1F);
    if (characterTotal < 2 || linesPerFrame < 2) {
        r = fallback;
        characterTotal = uint32_t(r[0]) + 1;
        rowLines = uint32_t(r[9] & 0x1F) + 1;
        linesPerFrame = (uint32_t(r[4] & 0x7F) + 1) * rowLines + (r[5] & 0x1F);
    }
    if (dotsPerCharacter == 0) dotsPerCharacter = 1;

    // Character clocks since power-on; 128 bits so that no run length overflows.
    unsigned __int128 dots = (unsigned __int128)cycles * dotClockHz / TIMER_HZ;
    uint64_t characters = uint64_t(dots / dotsPerCharacter);
    uint64_t lines = characters / characterTotal;

    Beam beam;
    beam.character = uint32_t(characters % characterTotal);
    beam.scanLine = uint32_t(lines % linesPerFrame);
    beam.linesPerFrame = linesPerFrame;
    beam.horizontalDisplay = beam.character < r[1];
    beam.verticalDisplay = beam.scanLine < uint32_t(r[6] & 0x7F) * rowLines;
    // The 6845 holds vertical sync for 16 scan lines from the start of row R7.
    uint32_t syncStart = uint32_t(r[7] & 0x7F) * rowLines;
    beam.verticalSync = beam.scanLine >= syncStart && beam.scanLine < syncStart + VSYNC_LINES;
    return beam;
}

void writeVideoBiosData(Machine* machine, const VideoBiosData& data) {
    if (machine == nullptr) return;
    uint8_t* bda = machine->ram() + 0x400;
    auto put16 = [bda](unsigned offset, uint16_t value) {
        bda[offset] = value & 0xFF;
        bda[offset + 1] = value >> 8;
    };
    bda[0x10] = (bda[0x10] & ~0x30) | (data.displayBits & 0x30);
    bda[0x49] = data.mode;
    put16(0x4A, data.columns);
    put16(0x4C, data.pageBytes);
    put16(0x4E, 0);                              // page start
    for (unsigned i = 0; i < 16; ++i) bda[0x50 + i] = 0;  // cursor positions of 8 pages
    bda[0x62] = 0;                               // active page
    put16(0x63, data.crtcBase);
    bda[0x65] = data.modeControl;
    bda[0x66] = data.colourSelect;
}

uint64_t cardClockNow(Machine* machine) {
    return machine == nullptr ? 0 : machine->clock().now();
}
