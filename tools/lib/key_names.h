// Keys by name, as the host tools take them: "esc", "enter", "space",
// "f1".."f10" or one character, each optionally "@T" for "pressed at tick T".
#pragma once

#include <string>
#include <vector>

#include "model/keyboard.h"

bool parseKeyName(const std::string& name, ScriptedKey& key, std::string* error);
// A comma-separated list; keys with a tick are put in tick order after the
// typed-ahead ones.
bool parseKeyList(const std::string& list, std::vector<ScriptedKey>& keys, std::string* error);
