// A0000-AFFFF where a card does not map its own memory: either nothing
// answers (reads give FFh, writes are lost) or 64 KB of plain RAM does, as
// on a PC that backs every empty page with memory, a machine whose system
// RAM reaches through A0000 or a card whose 64 KB there are always mapped.
// Each card decides when an address is not its own and passes it here.
#pragma once

#include <stdint.h>

#include <vector>

class UnmappedA000 {
public:
    static constexpr uint32_t START = 0xA0000;
    static constexpr uint32_t BYTES = 0x10000;

    explicit UnmappedA000(bool ram) : ram_(ram ? BYTES : 0, 0) {}

    uint8_t read(uint32_t linear) const { return holds(linear) ? ram_[linear - START] : 0xFF; }
    void write(uint32_t linear, uint8_t value) {
        if (holds(linear)) ram_[linear - START] = value;
    }
    // The 64 KB of RAM, or empty when nothing answers.
    const std::vector<uint8_t>& ram() const { return ram_; }

private:
    bool holds(uint32_t linear) const { return linear >= START && linear - START < ram_.size(); }

    std::vector<uint8_t> ram_;
};
