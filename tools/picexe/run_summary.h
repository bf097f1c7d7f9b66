// The summary of a run on the model PC as JSON: what `picexe show --json`
// writes and what the page gets back from a run.
#pragma once

#include <nlohmann/json.hpp>

#include "platform/host/program_run.h"

nlohmann::json runSummary(const RunResult& result);
