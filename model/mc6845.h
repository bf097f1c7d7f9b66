// The 6845 CRT controller shared by the CGA and the Hercules card: an index
// register, the register file R0-R17, and the beam position that its timing
// registers give at a moment of the model's clock. Also the BIOS data area
// fields that the video BIOS of these cards keeps up to date.
#pragma once

#include <stdint.h>

class Machine;

class Mc6845 {
public:
    enum : int { REGISTER_COUNT = 18, VSYNC_LINES = 16 };

    // Index port: the low 5 bits select the register.
    void writeIndex(uint8_t value) { index_ = value & 0x1F; }
    uint8_t index() const { return index_; }
    // Data port. Registers past R17 do not exist: writes are dropped and reads
    // give 0. Unlike the original chip, R0-R13 read back what was written (as
    // the emulators do), which lets a program find the controller by writing
    // and reading back a register.
    void writeData(uint8_t value) {
        if (index_ < REGISTER_COUNT) registers_[index_] = value;
    }
    uint8_t readData() const { return index_ < REGISTER_COUNT ? registers_[index_] : 0; }

    uint8_t reg(int i) const { return (i >= 0 && i < REGISTER_COUNT) ? registers_[i] : 0; }
    void setReg(int i, uint8_t value) {
        if (i >= 0 && i < REGISTER_COUNT) registers_[i] = value;
    }
    // R0.. from a table of `count` values (the BIOS parameter tables hold 12 or 16).
    void load(const uint8_t* values, int count);

    // Where the beam is at `cycles` (ticks of the 1.193182 MHz clock since
    // power-on), for a dot clock of `dotClockHz` and `dotsPerCharacter` dots in
    // one character clock. Registers that describe no usable frame (a total
    // of fewer than 2 characters or scan lines) are replaced by `fallback`
    // (R0-R9), so that a half-programmed controller still gives a frame.
    struct Beam {
        uint32_t scanLine;            // 0 = first displayed line of the frame
        uint32_t character;           // character clock within the line
        uint32_t linesPerFrame;
        bool horizontalDisplay;       // inside R1 characters
        bool verticalDisplay;         // inside R6 character rows
        bool verticalSync;            // the 16 lines from row R7 on
    };
    Beam beamAt(uint64_t cycles, uint32_t dotClockHz, uint32_t dotsPerCharacter,
                const uint8_t* fallback) const;

private:
    uint8_t index_ = 0;
    uint8_t registers_[REGISTER_COUNT] = {};
};

// The fields of the BIOS data area (segment 0040h) that a mode set of these
// cards writes. Without a machine (unit tests of a lone card) nothing is written.
struct VideoBiosData {
    uint8_t mode;           // 0049h
    uint16_t columns;       // 004Ah
    uint16_t pageBytes;     // 004Ch
    uint16_t crtcBase;      // 0063h: 3D4h colour, 3B4h monochrome
    uint8_t modeControl;    // 0065h: last value written to 3D8h / 3B8h
    uint8_t colourSelect;   // 0066h: last value written to 3D9h
    uint8_t displayBits;    // bits 4-5 of the equipment word at 0010h: 20h colour 80x25, 30h mono
};
void writeVideoBiosData(Machine* machine, const VideoBiosData& data);

// The current time for a card: the machine's clock, or 0 without a machine.
uint64_t cardClockNow(Machine* machine);
