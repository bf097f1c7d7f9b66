// The model PC: 1 MB of memory with the interrupt vector table and the BIOS
// data area where a real PC keeps them, the port bus, a simulated clock with
// the BIOS timer tick, the BIOS keyboard buffer, the DOS functions programs
// call, and one display adapter. Programs run as host code that calls in
// through the machine's memory, ports and interrupts
// (model/dos_program.h).
#pragma once

#include <stdint.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/clock.h"
#include "model/keyboard.h"
#include "model/real_address.h"
#include "model/registers.h"
#include "model/video_card.h"

enum : uint32_t {
    TICKS_PER_DAY = 0x1800B0,
    BDA_KEYBOARD_HEAD = 0x41A,
    BDA_KEYBOARD_TAIL = 0x41C,
    BDA_KEYBOARD_BUFFER = 0x41E,  // 16 words, 15 keys
    BDA_KEYBOARD_END = 0x43E,
    BDA_TICK_COUNT = 0x46C,
    BDA_MIDNIGHT = 0x470,
    MEMORY_BYTES = 0x100000,
    CONVENTIONAL_END = 0xA0000,
    VIDEO_MEMORY_START = 0xA0000,
    VIDEO_ROM_START = 0xC0000,
    VIDEO_ROM_END = 0xC8000,
    SYSTEM_BIOS_SEGMENT = 0xF000,
};

// One port access, for tests that check register sequences.
struct PortAccess {
    uint16_t port;
    uint16_t value;
    uint8_t width;  // 8 or 16
    bool write;
    bool interruptsEnabled;  // the interrupt flag at the time of the access
};

class Machine {
public:
    explicit Machine(std::unique_ptr<VideoCard> card);
    ~Machine();

    VideoCard& card() { return *card_; }
    Clock& clock() { return clock_; }
    Keyboard& keyboard() { return keyboard_; }

    // ---- Memory ----------------------------------------------------------
    uint8_t read8(uint32_t linear);
    uint16_t read16(uint32_t linear);
    void write8(uint32_t linear, uint8_t value);
    void write16(uint32_t linear, uint16_t value);
    // String writes (REP STOSB, REP MOVSB to memory): the same as write8
    // byte after byte, with the video card's span in one call.
    void fill(uint32_t linear, uint8_t value, uint32_t count);
    void writeBlock(uint32_t linear, const uint8_t* bytes, uint32_t count);
    uint8_t* ram() { return ram_.data(); }  // the 640 KB of conventional memory and above

    // ---- Ports -----------------------------------------------------------
    uint8_t in8(uint16_t port);
    void out8(uint16_t port, uint8_t value);
    void out16(uint16_t port, uint16_t value);  // low byte to port, high byte to port + 1
    bool recordingPorts = false;
    std::vector<PortAccess> portLog;

    // ---- Interrupts --------------------------------------------------------
    // A software interrupt through the vector table. Vectors that still point
    // into the system BIOS run the model's own BIOS and DOS.
    void interrupt(uint8_t vector, Registers& registers);
    // A far call; native routines registered at that address run, calls into
    // the video ROM go to the card, anything else does nothing.
    void farCall(uint16_t segment, uint16_t offset, Registers& registers);
    // Host code standing at a real-mode address (the viewer's interrupt
    // handlers, ROM routines).
    void registerRoutine(uint16_t segment, uint16_t offset, std::function<void(Registers&)> routine);
    RealAddress vector(uint8_t n);
    void setVector(uint8_t n, RealAddress value);

    bool interruptsEnabled() const { return interruptFlag_; }
    void setInterruptFlag(bool on);

    // ---- Time --------------------------------------------------------------
    // Moves the clock on and delivers the timer ticks and key presses that
    // fall due, as far as the interrupt flag lets them in.
    void advance(uint64_t cycles);
    // Runs time forward to the next timer tick.
    void advanceToNextTick();
    uint32_t tickCount();           // the BIOS count at 0040:006C
    uint32_t ticksSinceStart() const { return ticksDelivered_; }
    uint64_t cycleLimit = UINT64_MAX;   // past this the run is stopped
    std::function<void()> onCycleLimit; // called once when the limit is passed

    // ---- DOS -------------------------------------------------------------
    std::string output;            // everything written through DOS 09h
    int vectorCalls = 0;           // DOS 35h and 25h calls
    int vectorCallsInterruptsOn = 0;  // of those, made with interrupts enabled
    std::function<void(uint8_t)> onExit;  // DOS 4Ch; must not return
    uint16_t pspSegment = 0;

    // ---- Keyboard buffer (BIOS data area) -----------------------------------
    bool pushKey(const ScriptedKey& key);   // false when the buffer is full
    int keysInBuffer();

private:
    void initBiosDataArea();
    void deliverDueEvents();
    void timerInterrupt();
    void biosKeyboard(Registers& r);
    void biosTime(Registers& r);
    void dos(Registers& r);

    std::unique_ptr<VideoCard> card_;
    std::vector<uint8_t> ram_;
    Clock clock_;
    Keyboard keyboard_;
    bool interruptFlag_ = true;
    bool inTimerInterrupt_ = false;
    bool limitReported_ = false;
    uint64_t nextTickAt_ = CYCLES_PER_TICK;
    uint32_t ticksDelivered_ = 0;
    std::map<uint32_t, std::function<void(Registers&)>> routines_;
};
