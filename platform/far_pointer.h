// A real-mode far pointer, as interrupt vectors and the VBE blocks store it.
#pragma once

#include <stdint.h>

struct FarPointer {
    uint16_t offset;
    uint16_t segment;
};
