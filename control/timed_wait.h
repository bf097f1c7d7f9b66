// The timed wait of /Wnn: the picture stays for that many seconds, counted
// in BIOS timer ticks by a handler on the user timer hook (interrupt 0x1C);
// with /KEY a waiting key ends it early.
#pragma once

#include <stdint.h>

enum : uint16_t { TICKS_PER_SECOND = 18 };

// Waits viewer.options.waitSeconds seconds (1..99), or until a key with
// /KEY; puts the interrupt 0x1C vector back before it returns.
void waitTimed();

// Runs on every timer tick while the wait lasts. On DOS it is reached
// through an interrupt routine that keeps every register.
void tickHandler();
