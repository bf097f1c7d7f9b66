// Scripted keys for the model PC: each is typed ahead before the run or
// pressed at a given BIOS tick. Pressed keys go into the BIOS keyboard buffer
// in the BIOS data area (15 keys, as on a real PC).
#pragma once

#include <stdint.h>

#include <deque>

struct ScriptedKey {
    uint8_t character;  // AL of interrupt 0x16; 0 for keys without one
    uint8_t scanCode;   // AH
    int64_t atTick;     // -1: typed ahead; else ticks after the start of the run
};

class Keyboard {
public:
    void script(const ScriptedKey& key) { pending_.push_back(key); }
    // The keys due at tick `tick` or before, in order, removed from the script.
    bool takeDue(int64_t tick, ScriptedKey& key) {
        if (pending_.empty() || pending_.front().atTick > tick) return false;
        key = pending_.front();
        pending_.pop_front();
        return true;
    }
    bool scriptEmpty() const { return pending_.empty(); }
    int64_t nextTick() const { return pending_.empty() ? -1 : pending_.front().atTick; }

private:
    std::deque<ScriptedKey> pending_;
};
