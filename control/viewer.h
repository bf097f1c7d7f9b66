// The whole run of the viewer, from its entry to its exit.
#pragma once

#include <stdint.h>

enum : uint8_t {
    EXIT_NO_ADAPTER = 1,     // no switch chose an adapter and none was found
    EXIT_INAPPROPRIATE = 2,  // the adapter cannot show this picture
};

// Never returns: the run ends through DOS with its exit code.
[[noreturn]] void runViewer();
