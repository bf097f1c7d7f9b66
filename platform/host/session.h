// One run of viewer code on the model PC: a machine with a card, a
// self-executing picture loaded as DOS loads it, and the platform operations
// bound to that machine while the run lasts.
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/card_config.h"
#include "model/dos_program.h"
#include "model/machine.h"
#include "platform/platform.h"

enum : uint16_t {
    MODEL_TICK_HANDLER_OFFSET = 0x0400,  // the timer hook's address in the image
};

class ModelSession {
public:
    explicit ModelSession(const CardConfig& card);
    ~ModelSession();
    ModelSession(const ModelSession&) = delete;
    ModelSession& operator=(const ModelSession&) = delete;

    // Loads the file as DOS would (model/dos_program.h), with the
    // viewer as the program: its timer hook at MODEL_TICK_HANDLER_OFFSET, its
    // data area reset to the initial values. False with a message when the
    // file is no DOS executable or does not fit in memory.
    bool load(const std::vector<uint8_t>& file, const std::string& commandTail, std::string* error);

    // Runs fn with the platform bound to this machine (the whole viewer when
    // fn is null). Returns when fn returns, when the program exits through
    // DOS (exited, exitCode) or when simulated time passes the limit
    // (timedOut).
    void run(void (*fn)() = nullptr);

    Machine& machine() { return *machine_; }
    uint16_t imageSegment() const { return program_.imageSegment(); }
    uint32_t imageEnd() const { return program_.imageEnd(); }  // linear address after the last loaded byte
    uint32_t imageBytes() const { return program_.imageBytes(); }
    RealAddress initialTickVector() const { return program_.initialTickVector(); }

    void setTickLimit(uint32_t ticks) { machine_->cycleLimit = uint64_t(ticks) * CYCLES_PER_TICK; }
    std::function<void(TraceEvent)> onTrace;

private:
    std::unique_ptr<Machine> machine_;
    DosProgram program_;

public:
    // How the last run ended, as the loaded program records it.
    bool& exited = program_.exited;
    bool& timedOut = program_.timedOut;
    int& exitCode = program_.exitCode;
};

// The session the platform operations go to now (nullptr outside a run).
ModelSession* currentSession();
