// The viewer that picexe writes into the pictures it makes.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

// The first 0x2970 bytes of the load image of the DOS viewer built with
// picexe. When picexe was built without the DOS viewer, the host model's
// placeholder image, which DOS cannot run, and a warning on standard error
// naming `command`.
std::vector<uint8_t> viewerImageForPictures(const char* command);

// True when picexe carries the real DOS viewer.
bool haveDosViewer();
