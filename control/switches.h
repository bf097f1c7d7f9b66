// The command-line switches: the viewer's only configuration.
#pragma once

#include <stdint.h>

enum : uint16_t { WAIT_MULTIPLIER = 10 };

// Reads the DOS command tail once and fills viewer.options. Ends the program
// itself (exit code 0) for /VER and for a '?' that the scan reaches.
void parseSwitches();
