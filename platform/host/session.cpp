// The viewer as the model's DOS program, and running viewer code on it with
// the platform operations bound to the session's machine.
#include "platform/host/session.h"

#include <new>

#include "control/timed_wait.h"
#include "control/viewer.h"
#include "control/viewer_data.h"

void bindSession(ModelSession* session);
void resetHostSegments();

namespace {
void enterViewer() { runViewer(); }

// A fresh load: the data area as the image holds it, no segment chosen.
void resetViewer() {
    new (&viewer) ViewerData();
    resetHostSegments();
}
}  // namespace

ModelSession::ModelSession(const CardConfig& card) : machine_(std::make_unique<Machine>(makeCard(card))) {}

ModelSession::~ModelSession() {
    if (currentSession() == this) bindSession(nullptr);
}

bool ModelSession::load(const std::vector<uint8_t>& file, const std::string& commandTail, std::string* error) {
    ProgramRoutines routines;
    routines.entry = enterViewer;
    routines.tickHook = tickHandler;
    routines.tickHookOffset = MODEL_TICK_HANDLER_OFFSET;
    routines.reset = resetViewer;
    return program_.load(*machine_, file, commandTail, routines, error);
}

void ModelSession::run(void (*fn)()) {
    ModelSession* outer = currentSession();
    bindSession(this);
    program_.run(*machine_, fn);
    bindSession(outer);
}
