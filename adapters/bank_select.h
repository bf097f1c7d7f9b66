// Mapping a 64 KB bank of super VGA video memory into the window at 0xA000.
#pragma once

#include <stdint.h>

// Maps bank n AND 0xFF by the registers of viewer.options.adapter and
// records it in viewer.currentBank. Touches no port when that bank is mapped
// already. The high byte of n (a BankedLine's mayCross) is ignored.
void selectBank(uint16_t n);
