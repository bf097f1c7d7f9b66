// The model's system BIOS (keyboard and time-of-day services, the data area)
// and the DOS functions a self-executing picture calls.
#include "model/machine.h"

#include <stdlib.h>

void Machine::initBiosDataArea() {
    auto word = [&](uint32_t at, uint16_t value) {
        ram_[at] = value & 0xFF;
        ram_[at + 1] = value >> 8;
    };
    word(0x410, 0x0021);                 // equipment: 80x25 colour, disk drive
    word(0x413, 640);                    // conventional memory in KB
    word(BDA_KEYBOARD_HEAD, BDA_KEYBOARD_BUFFER - 0x400);
    word(BDA_KEYBOARD_TAIL, BDA_KEYBOARD_BUFFER - 0x400);
    word(0x480, BDA_KEYBOARD_BUFFER - 0x400);
    word(0x482, BDA_KEYBOARD_END - 0x400);
}

bool Machine::pushKey(const ScriptedKey& key) {
    uint16_t head = read16(BDA_KEYBOARD_HEAD);
    uint16_t tail = read16(BDA_KEYBOARD_TAIL);
    uint16_t next = uint16_t(tail + 2);
    if (next >= BDA_KEYBOARD_END - 0x400) next = BDA_KEYBOARD_BUFFER - 0x400;
    if (next == head) return false;  // full: the BIOS beeps and drops the key
    write16(0x400 + tail, uint16_t(key.character | (key.scanCode << 8)));
    write16(BDA_KEYBOARD_TAIL, next);
    return true;
}

int Machine::keysInBuffer() {
    int head = read16(BDA_KEYBOARD_HEAD);
    int tail = read16(BDA_KEYBOARD_TAIL);
    int bytes = tail - head;
    if (bytes < 0) bytes += BDA_KEYBOARD_END - BDA_KEYBOARD_BUFFER;
    return bytes / 2;
}

// Interrupt 0x16: AH=00h/10h waits for a key and removes it; AH=01h/11h
// reports one without removing it. A wait with nothing left in the script
// gets Enter, so that a run always ends.
void Machine::biosKeyboard(Registers& r) {
    uint8_t function = r.ah();
    if (function == 0x00 || function == 0x10) {
        bool flag = interruptFlag_;
        interruptFlag_ = true;  // the BIOS waits with interrupts on
        while (keysInBuffer() == 0) {
            if (keyboard_.scriptEmpty()) pushKey(ScriptedKey{0x0D, 0x1C, -1});
            else advanceToNextTick();
        }
        interruptFlag_ = flag;
        uint16_t head = read16(BDA_KEYBOARD_HEAD);
        r.ax = read16(0x400 + head);
        uint16_t next = uint16_t(head + 2);
        if (next >= BDA_KEYBOARD_END - 0x400) next = BDA_KEYBOARD_BUFFER - 0x400;
        write16(BDA_KEYBOARD_HEAD, next);
        return;
    }
    if (function == 0x01 || function == 0x11) {
        advance(CYCLES_PER_PORT_ACCESS * 4);  // the BIOS call takes a little time
        if (keysInBuffer() == 0) {
            r.zero = true;
            return;
        }
        r.zero = false;
        r.ax = read16(0x400 + read16(BDA_KEYBOARD_HEAD));
    }
}

// Interrupt 0x1A AH=00h: the tick count in CX:DX and the midnight flag in AL.
void Machine::biosTime(Registers& r) {
    if (r.ah() != 0x00) return;
    advance(CYCLES_PER_PORT_ACCESS * 4);
    uint32_t count = tickCount();
    r.cx = uint16_t(count >> 16);
    r.dx = uint16_t(count & 0xFFFF);
    r.setAl(ram_[BDA_MIDNIGHT]);
    ram_[BDA_MIDNIGHT] = 0;
}

// Interrupt 0x21: the functions a self-executing picture uses.
void Machine::dos(Registers& r) {
    if (r.ah() == 0x35 || r.ah() == 0x25) {
        ++vectorCalls;
        if (interruptFlag_) ++vectorCallsInterruptsOn;
    }
    switch (r.ah()) {
    case 0x09: {  // print DS:DX up to the '$'
        uint16_t offset = r.dx;
        for (uint32_t n = 0; n < 0x10000; ++n) {
            uint8_t c = read8(linearAddress(r.ds, uint16_t(offset + n)));
            if (c == '$') break;
            output.push_back(char(c));
        }
        r.setAl('$');
        break;
    }
    case 0x4C:
        if (onExit) onExit(r.al());
        abort();  // the program must not go on after its exit
    case 0x62: r.bx = pspSegment; break;
    case 0x35: {
        RealAddress v = vector(r.al());
        r.es = v.segment;
        r.bx = v.offset;
        break;
    }
    case 0x25: setVector(r.al(), RealAddress{r.dx, r.ds}); break;
    default: break;
    }
}
