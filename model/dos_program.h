// A DOS program on the model PC. Programs run as host code: when one is
// loaded, the model is given the routines that stand for it (its entry, the
// timer hook it hands to DOS, the reset of its data to the values a fresh
// load has) and calls them where the PC would run the program's own code.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "model/machine.h"
#include "model/real_address.h"

enum : uint16_t {
    MODEL_PSP_SEGMENT = 0x0800,      // where the model's DOS loads programs
    MODEL_SCRATCH_SEGMENT = 0x9F00,  // the top of program memory; kept free for BIOS call buffers
};

struct ProgramRoutines {
    void (*entry)() = nullptr;     // where the program starts
    void (*tickHook)() = nullptr;  // the routine at tickHookOffset of the image
    uint16_t tickHookOffset = 0;
    void (*reset)() = nullptr;     // the program's data as a fresh load has them
};

class DosProgram {
public:
    // Loads the file as DOS would: the image size from the DOS header (no
    // more than the file holds), a PSP with the command tail (at most 126
    // characters, as DOS passes them), the image right after it. Registers
    // the tick hook at its address in the image and resets the program's
    // data. False with a message when the file is no DOS executable or does
    // not fit in memory.
    bool load(Machine& machine, const std::vector<uint8_t>& file, const std::string& commandTail,
              const ProgramRoutines& routines, std::string* error);

    // Runs fn as the program's code (the entry when fn is null). Returns
    // when fn returns, when the program exits through DOS (exited, exitCode)
    // or when simulated time passes the machine's cycle limit (timedOut).
    void run(Machine& machine, void (*fn)() = nullptr);

    uint16_t imageSegment() const { return imageSegment_; }
    uint32_t imageEnd() const { return imageEnd_; }  // linear address after the last loaded byte
    uint32_t imageBytes() const { return imageEnd_ - linearAddress(imageSegment_, 0); }
    RealAddress initialTickVector() const { return initialTickVector_; }

    bool exited = false;
    bool timedOut = false;
    int exitCode = -1;

private:
    ProgramRoutines routines_;
    uint16_t imageSegment_ = 0;
    uint32_t imageEnd_ = 0;
    RealAddress initialTickVector_{0, 0};
};
