// Reading what a program wrote to a pseudo-terminal that a test gave it.
#pragma once

#include <string>

// What the master end `master` gets until its writer has gone, nothing has
// come for `quietMs` milliseconds, or (when given) `until` has arrived.
std::string readTerminal(int master, int quietMs, const std::string& until = "");
