// Test pictures made by our own code, and short ways to run them.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "platform/host/program_run.h"
#include "tools/lib/picture_file.h"

// A picture of the given size and depth with a pattern that differs on
// every line and column, and a palette with distinct entries.
PictureSpec patternPicture(int width, int height, int bitsPerPixel, bool runLength = true);

// Runs a picture on a card with a command tail and keys ("esc,enter@30").
RunResult runOn(CardKind card, const std::vector<uint8_t>& file, const std::string& tail = "",
                const std::string& keys = "");
RunResult runOn(const CardConfig& card, const std::vector<uint8_t>& file, const std::string& tail = "",
                const std::string& keys = "");
