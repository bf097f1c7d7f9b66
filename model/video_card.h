// The display adapter of the model PC: its ports, its memory window at
// 0xA0000..0xBFFFF, its ROM at 0xC0000, its video BIOS (interrupt 0x10) and
// what the monitor shows. Each kind of card is a subclass in a file of its own.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "model/registers.h"

class Machine;

// What the screen shows: native pixels in 0xRRGGBB, with the shape of one
// pixel (aspectX:aspectY, width to height) for the PNG pHYs chunk.
struct ScreenImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // row-major, width * height
    int aspectX = 1;
    int aspectY = 1;
    bool graphics = false;         // false: a text mode (pixels may be empty)
    int mode = 0;                  // the BIOS (or VBE) mode number
};

class VideoCard {
public:
    virtual ~VideoCard() = default;

    // Called once when the card is plugged into a machine. The card may keep
    // the machine to read the clock and the BIOS data area.
    virtual void attach(Machine& machine) { machine_ = &machine; }

    // Port access; a port the card does not decode reads 0xFF and ignores
    // writes.
    virtual uint8_t portRead(uint16_t port) = 0;
    virtual void portWrite(uint16_t port, uint8_t value) = 0;

    // Memory at linear addresses 0xA0000..0xBFFFF. Addresses the card does not
    // decode read 0xFF and ignore writes.
    virtual uint8_t memoryRead(uint32_t linear) = 0;
    virtual void memoryWrite(uint32_t linear, uint8_t value) = 0;
    // String writes: count bytes of value (a fill), or count bytes from
    // bytes (a block move), at linear upwards, with the same result as
    // memoryWrite byte after byte. The whole span is in 0xA0000..0xBFFFF.
    // Cards with a faster path for their memory layouts override these.
    virtual void memoryFill(uint32_t linear, uint8_t value, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) memoryWrite(linear + i, value);
    }
    virtual void memoryWriteBlock(uint32_t linear, const uint8_t* bytes, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) memoryWrite(linear + i, bytes[i]);
    }

    // The video BIOS ROM at 0xC0000 + offset (offset < 0x8000); 0xFF where
    // there is none.
    virtual uint8_t romRead(uint32_t offset) { (void)offset; return 0xFF; }

    // Interrupt 0x10. A function the card's BIOS does not know leaves the
    // registers as they were.
    virtual void videoBios(Registers& registers) = 0;

    // A far call into the card's ROM (the VBE window function). Returns false
    // when nothing answers at that address.
    virtual bool farCall(uint32_t linear, Registers& registers) {
        (void)linear; (void)registers; return false;
    }

    // The BIOS mode the card was last set to (0040:0049 holds the same).
    virtual int currentMode() const = 0;

    // What the monitor shows now.
    virtual ScreenImage screen() const = 0;

    // The DAC entries (6-bit red, green, blue), for cards that have a DAC.
    virtual bool dacEntry(int index, uint8_t rgb[3]) const { (void)index; (void)rgb; return false; }

protected:
    Machine* machine_ = nullptr;
};
