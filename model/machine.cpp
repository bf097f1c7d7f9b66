// The model PC's memory map, port bus, interrupts and clock.
#include "model/machine.h"

#include "model/buffer_pool.h"

#include <stdlib.h>
#include <string.h>

namespace {
// Where the model's BIOS keeps its default interrupt routine (a plain IRET).
const RealAddress kBiosIret = {0xFF53, SYSTEM_BIOS_SEGMENT};
}  // namespace

Machine::Machine(std::unique_ptr<VideoCard> card)
    : card_(std::move(card)), ram_(takeZeroedBuffer(MEMORY_BYTES)) {
    for (int n = 0; n < 256; ++n) setVector(uint8_t(n), kBiosIret);
    initBiosDataArea();
    card_->attach(*this);
}

Machine::~Machine() { returnBuffer(std::move(ram_)); }

uint8_t Machine::read8(uint32_t linear) {
    linear &= MEMORY_BYTES - 1;
    if (linear >= VIDEO_MEMORY_START && linear < VIDEO_ROM_START) return card_->memoryRead(linear);
    if (linear >= VIDEO_ROM_START && linear < VIDEO_ROM_END) return card_->romRead(linear - VIDEO_ROM_START);
    return ram_[linear];
}

uint16_t Machine::read16(uint32_t linear) { return uint16_t(read8(linear) | (read8(linear + 1) << 8)); }

void Machine::write8(uint32_t linear, uint8_t value) {
    linear &= MEMORY_BYTES - 1;
    if (linear >= VIDEO_MEMORY_START && linear < VIDEO_ROM_START) {
        card_->memoryWrite(linear, value);
        return;
    }
    if (linear >= VIDEO_ROM_START) return;  // ROM and the system BIOS are read-only
    ram_[linear] = value;
}

void Machine::write16(uint32_t linear, uint16_t value) {
    write8(linear, value & 0xFF);
    write8(linear + 1, value >> 8);
}

namespace {
// How many of count bytes from linear stay in the memory region linear is in:
// RAM below the video window, the card's window, ROM and BIOS to the top.
uint32_t sameRegion(uint32_t linear, uint32_t count) {
    uint32_t end = linear < VIDEO_MEMORY_START ? VIDEO_MEMORY_START
                 : linear < VIDEO_ROM_START   ? VIDEO_ROM_START
                                              : MEMORY_BYTES;
    return count < end - linear ? count : end - linear;
}
}  // namespace

void Machine::fill(uint32_t linear, uint8_t value, uint32_t count) {
    while (count) {
        linear &= MEMORY_BYTES - 1;
        uint32_t n = sameRegion(linear, count);
        if (linear < VIDEO_MEMORY_START) memset(ram_.data() + linear, value, n);
        else if (linear < VIDEO_ROM_START) card_->memoryFill(linear, value, n);
        linear += n;
        count -= n;
    }
}

void Machine::writeBlock(uint32_t linear, const uint8_t* bytes, uint32_t count) {
    while (count) {
        linear &= MEMORY_BYTES - 1;
        uint32_t n = sameRegion(linear, count);
        if (linear < VIDEO_MEMORY_START) memcpy(ram_.data() + linear, bytes, n);
        else if (linear < VIDEO_ROM_START) card_->memoryWriteBlock(linear, bytes, n);
        linear += n;
        bytes += n;
        count -= n;
    }
}

uint8_t Machine::in8(uint16_t port) {
    advance(CYCLES_PER_PORT_ACCESS);
    uint8_t value = card_->portRead(port);
    if (recordingPorts) portLog.push_back({port, value, 8, false, interruptFlag_});
    return value;
}

void Machine::out8(uint16_t port, uint8_t value) {
    advance(CYCLES_PER_PORT_ACCESS);
    if (recordingPorts) portLog.push_back({port, value, 8, true, interruptFlag_});
    card_->portWrite(port, value);
}

void Machine::out16(uint16_t port, uint16_t value) {
    advance(CYCLES_PER_PORT_ACCESS);
    if (recordingPorts) portLog.push_back({port, value, 16, true, interruptFlag_});
    // An 8-bit device on the bus sees the low byte at the port, then the
    // high byte at the next port.
    card_->portWrite(port, value & 0xFF);
    card_->portWrite(uint16_t(port + 1), value >> 8);
}

RealAddress Machine::vector(uint8_t n) {
    return RealAddress{uint16_t(ram_[n * 4] | (ram_[n * 4 + 1] << 8)),
                      uint16_t(ram_[n * 4 + 2] | (ram_[n * 4 + 3] << 8))};
}

void Machine::setVector(uint8_t n, RealAddress value) {
    ram_[n * 4] = value.offset & 0xFF;
    ram_[n * 4 + 1] = value.offset >> 8;
    ram_[n * 4 + 2] = value.segment & 0xFF;
    ram_[n * 4 + 3] = value.segment >> 8;
}

void Machine::registerRoutine(uint16_t segment, uint16_t offset, std::function<void(Registers&)> routine) {
    routines_[linearAddress(segment, offset)] = std::move(routine);
}

void Machine::farCall(uint16_t segment, uint16_t offset, Registers& registers) {
    uint32_t linear = linearAddress(segment, offset);
    auto routine = routines_.find(linear);
    if (routine != routines_.end()) {
        routine->second(registers);
        return;
    }
    if (linear >= VIDEO_ROM_START && linear < VIDEO_ROM_END) card_->farCall(linear, registers);
}

void Machine::interrupt(uint8_t n, Registers& r) {
    RealAddress handler = vector(n);
    if (handler.segment != SYSTEM_BIOS_SEGMENT) {
        // Code of the program's own: a registered routine, or nothing that
        // the model can run.
        farCall(handler.segment, handler.offset, r);
        return;
    }
    switch (n) {
    case 0x10: card_->videoBios(r); break;
    case 0x16: biosKeyboard(r); break;
    case 0x1A: biosTime(r); break;
    case 0x21: dos(r); break;
    default: break;  // IRET
    }
}

void Machine::setInterruptFlag(bool on) {
    interruptFlag_ = on;
    if (on) deliverDueEvents();
}

void Machine::advance(uint64_t cycles) {
    clock_.advance(cycles);
    // Most steps (one port access) reach neither the limit nor a tick.
    if (clock_.now() < nextTickAt_ && clock_.now() <= cycleLimit) return;
    if (clock_.now() > cycleLimit && !limitReported_) {
        limitReported_ = true;
        if (onCycleLimit) onCycleLimit();
    }
    deliverDueEvents();
}

void Machine::advanceToNextTick() {
    if (clock_.now() < nextTickAt_) advance(nextTickAt_ - clock_.now());
    else advance(1);
}

void Machine::deliverDueEvents() {
    while (interruptFlag_ && !inTimerInterrupt_ && clock_.now() >= nextTickAt_) {
        nextTickAt_ += CYCLES_PER_TICK;
        timerInterrupt();
    }
}

// IRQ 0: the BIOS counts the tick, then calls the user hook at 1Ch with
// interrupts off; the hook may turn them on again. Keys pressed during the
// tick reach the keyboard buffer first.
void Machine::timerInterrupt() {
    inTimerInterrupt_ = true;
    ++ticksDelivered_;
    uint32_t count = tickCount() + 1;
    if (count >= TICKS_PER_DAY) {
        count = 0;
        ram_[BDA_MIDNIGHT] = 1;
    }
    for (int i = 0; i < 4; ++i) ram_[BDA_TICK_COUNT + i] = (count >> (8 * i)) & 0xFF;
    ScriptedKey key;
    while (keyboard_.takeDue(ticksDelivered_, key)) pushKey(key);

    bool flag = interruptFlag_;
    interruptFlag_ = false;
    Registers r;
    interrupt(0x1C, r);
    interruptFlag_ = flag;
    inTimerInterrupt_ = false;
}

uint32_t Machine::tickCount() {
    return uint32_t(ram_[BDA_TICK_COUNT]) | (uint32_t(ram_[BDA_TICK_COUNT + 1]) << 8) |
           (uint32_t(ram_[BDA_TICK_COUNT + 2]) << 16) | (uint32_t(ram_[BDA_TICK_COUNT + 3]) << 24);
}
