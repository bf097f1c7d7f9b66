// The whole run of the viewer, from its entry to its exit.
#pragma once

#include <stdint.h>

enum : uint8_t {
    EXIT_NO_ADAPTER = 1,     // no switch chose an adapter and none was found
    EXIT_INAPPROPRIATE = 2,  // the adapter cannot show this picture
    EXIT_OLD_CPU = 3,        // a processor older than the 386: the entry
                             // (platform/dos/entry.S) ends there before any C++ runs
};

// Never returns: the run ends through DOS with its exit code.
[[noreturn]] void runViewer();
