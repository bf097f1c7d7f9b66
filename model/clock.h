// Simulated time of the model PC, counted in cycles of the 1.193182 MHz
// timer input clock (about 0.838 microseconds each). Time only moves when the
// program does something that takes time on a real machine: a port access,
// a pass of a busy wait, a BIOS call that waits. Nothing sleeps.
#pragma once

#include <stdint.h>

enum : uint32_t {
    TIMER_HZ = 1193182,
    CYCLES_PER_TICK = 65536,      // BIOS tick: about 18.2 a second
    CYCLES_PER_PORT_ACCESS = 1,   // about one microsecond per IN or OUT
};

class Clock {
public:
    uint64_t now() const { return now_; }
    void advance(uint64_t cycles) { now_ += cycles; }
    void advanceTo(uint64_t when) { if (when > now_) now_ = when; }
    // Microseconds since power-on, for devices that time themselves in us.
    uint64_t microseconds() const { return now_ * 1000000ull / TIMER_HZ; }

private:
    uint64_t now_ = 0;
};
