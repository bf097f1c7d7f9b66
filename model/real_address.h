// A real-mode segment:offset address, as the interrupt vector table holds
// one: the offset in the entry's low word, the segment in its high word.
#pragma once

#include <stdint.h>

struct RealAddress {
    uint16_t offset;
    uint16_t segment;
    bool operator==(const RealAddress&) const = default;
};
