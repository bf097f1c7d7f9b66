// Finding the installed display adapter: the family (VGA, EGA, Hercules,
// CGA), and for large 256-colour pictures a super VGA chipset or VESA mode.
#pragma once

#include <stdint.h>

#include "adapters/adapter_types.h"

// Stores ADAPTER_VGA, ADAPTER_EGA, ADAPTER_HERCULES, ADAPTER_CGA or
// ADAPTER_NONE in viewer.options.adapter.
void detectAdapter();

// ADAPTER_VESA, ADAPTER_PARADISE, ADAPTER_ATI, ADAPTER_TRIDENT, ADAPTER_OAK,
// ADAPTER_TSENG or ADAPTER_VGA; never ADAPTER_NONE.
AdapterId probeSuperVga();

// True when the Hercules status bit 7 is seen to change before the BIOS
// tick count has moved on twice.
bool herculesTest();

// True when `length` bytes of the video BIOS ROM from 0xC000:offset equal
// `text`.
bool romSignatureMatches(uint16_t offset, const char* text, uint16_t length);

// True when the VBE mode list names mode 0x0101.
bool vbeListsMode101();

// The ET4000 register test: ADAPTER_TSENG or ADAPTER_VGA.
AdapterId tsengTest();
