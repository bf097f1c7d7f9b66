// Loading a DOS program into the model as DOS loads it, and running the host
// code that stands for it until it returns, exits or runs out of time.
#include "model/dos_program.h"

#include <setjmp.h>
#include <string.h>

namespace {
// Where a run goes back to when the program exits or time runs out. Runs
// nest (a test may start one inside another), so each keeps the outer one.
jmp_buf* g_runExit = nullptr;

uint16_t word(const std::vector<uint8_t>& bytes, size_t at) {
    return uint16_t(bytes[at] | (bytes[at + 1] << 8));
}
}  // namespace

bool DosProgram::load(Machine& machine, const std::vector<uint8_t>& file, const std::string& commandTail,
                      const ProgramRoutines& routines, std::string* error) {
    auto fail = [&](const std::string& message) {
        if (error) *error = message;
        return false;
    };
    if (file.size() < 0x1C || file[0] != 'M' || file[1] != 'Z') return fail("not a DOS executable");
    uint32_t headerBytes = uint32_t(word(file, 0x08)) * 16;
    uint32_t pages = word(file, 0x04);
    uint32_t lastPage = word(file, 0x02);
    uint32_t declared = pages * 512 - (lastPage ? 512 - lastPage : 0);
    if (pages == 0 || declared < headerBytes || headerBytes > file.size())
        return fail("the DOS header's sizes do not describe a program");
    // DOS loads the image the header declares, as far as the file holds it.
    uint32_t imageBytes = declared - headerBytes;
    if (imageBytes > file.size() - headerBytes) imageBytes = uint32_t(file.size() - headerBytes);

    imageSegment_ = MODEL_PSP_SEGMENT + 0x10;
    uint32_t start = linearAddress(imageSegment_, 0);
    uint32_t room = linearAddress(MODEL_SCRATCH_SEGMENT, 0) - start;
    if (imageBytes > room)
        return fail("the program needs " + std::to_string(imageBytes) + " bytes of memory; " +
                    std::to_string(room) + " are free");

    uint8_t* ram = machine.ram();
    memcpy(ram + start, file.data() + headerBytes, imageBytes);
    imageEnd_ = start + imageBytes;

    // The PSP: INT 20h, the top of memory, the command tail.
    uint8_t* psp = ram + linearAddress(MODEL_PSP_SEGMENT, 0);
    memset(psp, 0, 0x100);
    psp[0] = 0xCD;
    psp[1] = 0x20;
    psp[2] = 0x00;
    psp[3] = 0xA0;
    size_t tailLength = commandTail.size() < 126 ? commandTail.size() : 126;
    psp[0x80] = uint8_t(tailLength);
    memcpy(psp + 0x81, commandTail.data(), tailLength);
    psp[0x81 + tailLength] = 0x0D;
    machine.pspSegment = MODEL_PSP_SEGMENT;

    routines_ = routines;
    // The timer hook: host code at the address the program hands to DOS.
    if (routines_.tickHook) {
        void (*hook)() = routines_.tickHook;
        machine.registerRoutine(imageSegment_, routines_.tickHookOffset, [hook](Registers&) { hook(); });
    }
    initialTickVector_ = machine.vector(0x1C);
    if (routines_.reset) routines_.reset();
    return true;
}

void DosProgram::run(Machine& machine, void (*fn)()) {
    // volatile: the pointer lives across setjmp, which may come back twice.
    void (*volatile code)() = fn ? fn : routines_.entry;
    if (!code) return;
    jmp_buf exitPoint;
    jmp_buf* outer = g_runExit;
    g_runExit = &exitPoint;
    machine.onExit = [this](uint8_t code) {
        exited = true;
        exitCode = code;
        longjmp(*g_runExit, 1);
    };
    machine.onCycleLimit = [this]() {
        timedOut = true;
        longjmp(*g_runExit, 2);
    };
    if (setjmp(exitPoint) == 0) code();
    g_runExit = outer;
}
