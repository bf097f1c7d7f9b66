// The card and the knobs of `picexe show`, as the page sends them (JSON).
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "platform/host/program_run.h"
#include "tools/picexe/card_knobs.h"

// Fills `request` (card, knobs, command tail, keys, tick limit) from
// `options`; members that are missing keep picexe show's defaults. False
// with a message for an unknown card, a bad key list or a bad value.
bool requestFromOptions(const nlohmann::json& options, RunRequest& request, std::string* error);
