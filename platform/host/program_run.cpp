// Running a self-executing picture on the model PC.
#include "platform/host/program_run.h"

#include "control/viewer_data.h"
#include "picture/layout.h"
#include "platform/host/session.h"

namespace {
std::array<uint8_t, 768> dacContents(VideoCard& card) {
    std::array<uint8_t, 768> entries{};
    for (int i = 0; i < 256; ++i) card.dacEntry(i, &entries[size_t(i) * 3]);
    return entries;
}
}  // namespace

RunResult runPicture(const RunRequest& request) {
    RunResult result;
    ModelSession session(request.card);
    if (!session.load(request.file, request.commandTail, &result.loadError)) return result;
    result.loaded = true;

    Machine& machine = session.machine();
    for (const ScriptedKey& key : request.keys) {
        if (key.atTick < 0) machine.pushKey(key);
        else machine.keyboard().script(key);
    }
    machine.recordingPorts = request.recordPorts;
    session.setTickLimit(request.tickLimit);

    uint32_t waitStartTick = 0;
    session.onTrace = [&](TraceEvent event) {
        switch (event) {
        case TRACE_WAIT_STARTED: waitStartTick = machine.ticksSinceStart(); break;
        case TRACE_DISPLAY_ENDED: {
            result.displayed = true;
            result.displayScreen = machine.card().screen();
            result.modeAtDisplayEnd = machine.card().currentMode();
            result.ticksWaited = machine.ticksSinceStart() - waitStartTick;
            uint16_t seconds = viewer.options.waitSeconds;
            if (seconds == WAIT_FOR_KEY) result.keyEndedWait = true;
            else if (seconds != 0) result.keyEndedWait = result.ticksWaited < uint32_t(seconds) * 18u;
            break;
        }
        case TRACE_DAC_UPLOADED:
            if (request.recordDacUploads) result.dacUploads.push_back(dacContents(machine.card()));
            if (request.onDacUpload) request.onDacUpload(machine.card().screen());
            break;
        default: break;
        }
    };
    session.run();

    result.exited = session.exited;
    result.timedOut = session.timedOut;
    result.exitCode = session.exitCode;
    result.output = machine.output;
    result.adapter = viewer.options.adapter;
    result.modeAtExit = machine.card().currentMode();
    result.finalScreen = machine.card().screen();
    result.ticksElapsed = machine.ticksSinceStart();
    result.tickVectorRestored = machine.vector(0x1C) == session.initialTickVector();
    result.keysLeft = machine.keysInBuffer();
    result.vectorCalls = machine.vectorCalls;
    result.vectorCallsInterruptsOn = machine.vectorCallsInterruptsOn;
    result.ports = std::move(machine.portLog);
    return result;
}
