/*
 * Flattens the outcome of one run into a JSON object, giving the adapter both as a name and as its
 * number.
 */
#include "tools/picexe/run_summary.h"

#include "tools/picexe/card_knobs.h"

// The screens and the load error stay out, and writeJson adds the card name.
nlohmann::json runSummary(const RunResult& result) {
    return {
        {"exitCode", result.exitCode},
        {"text", result.output},
        {"adapter", adapterName(result.adapter)},
        {"adapterId", result.adapter},
        {"modeAtDisplayEnd", result.modeAtDisplayEnd},
        {"modeAtExit", result.modeAtExit},
        {"ticksElapsed", result.ticksElapsed},
        {"ticksWaited", result.ticksWaited},
        {"keyEndedWait", result.keyEndedWait},
        {"tickVectorRestored", result.tickVectorRestored},
        {"keysLeft", result.keysLeft},
        {"displayed", result.displayed},
        {"timedOut", result.timedOut},
    };
}
