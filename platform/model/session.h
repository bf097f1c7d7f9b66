// One run of viewer code on the model PC: a machine with a card, a
// self-executing picture loaded as DOS loads it, and the platform operations
// bound to that machine while the run lasts.
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/model/card_config.h"
#include "platform/model/machine.h"

enum : uint16_t {
    MODEL_PSP_SEGMENT = 0x0800,          // where the model's DOS loads programs
    MODEL_SCRATCH_SEGMENT = 0x9F00,      // BIOS call buffers of the host platform
    MODEL_TICK_HANDLER_OFFSET = 0x0400,  // the timer hook's address in the image
};

class ModelSession {
public:
    explicit ModelSession(const CardConfig& card);
    ~ModelSession();
    ModelSession(const ModelSession&) = delete;
    ModelSession& operator=(const ModelSession&) = delete;

    // Loads the file as DOS would: the image size from the DOS header (no
    // more than the file holds), a PSP with the command tail (at most 126
    // characters, as DOS passes them), the image right after it. Resets the
    // viewer's data area to its initial values. False with a message when
    // the file is no DOS executable or does not fit in memory.
    bool load(const std::vector<uint8_t>& file, const std::string& commandTail, std::string* error);

    // Runs fn with the platform bound to this machine. Returns when fn
    // returns, when the program exits through DOS (exited, exitCode) or when
    // simulated time passes the limit (timedOut).
    void run(void (*fn)());

    Machine& machine() { return *machine_; }
    uint16_t imageSegment() const { return imageSegment_; }
    uint32_t imageEnd() const { return imageEnd_; }  // linear address after the last loaded byte
    uint32_t imageBytes() const { return imageEnd_ - linearAddress(imageSegment_, 0); }
    FarPointer initialTickVector() const { return initialTickVector_; }

    void setTickLimit(uint32_t ticks) { machine_->cycleLimit = uint64_t(ticks) * CYCLES_PER_TICK; }
    std::function<void(TraceEvent)> onTrace;

    bool exited = false;
    bool timedOut = false;
    int exitCode = -1;

private:
    std::unique_ptr<Machine> machine_;
    uint16_t imageSegment_ = 0;
    uint32_t imageEnd_ = 0;
    FarPointer initialTickVector_{0, 0};
    friend struct HostBinding;
};

// The session the platform operations go to now (nullptr outside a run).
ModelSession* currentSession();
