// The timed wait and its timer-tick handler.
#include "control/timed_wait.h"

#include "control/viewer_data.h"
#include "platform/platform.h"

enum : uint8_t { TIMER_HOOK_VECTOR = 0x1C };

void waitTimed() {
    disableInterrupts();
    viewer.savedTickVector = dosGetVector(TIMER_HOOK_VECTOR);
    enableInterrupts();

    // The handler is in place before the count is written: a tick in
    // between finds the count at 0 and does nothing.
    disableInterrupts();
    dosSetVector(TIMER_HOOK_VECTOR, tickHandlerAddress());
    enableInterrupts();

    viewer.tickCountdown = uint16_t(viewer.options.waitSeconds * TICKS_PER_SECOND);
    while (viewer.tickCountdown != 0) spinPause();

    disableInterrupts();
    dosSetVector(TIMER_HOOK_VECTOR, viewer.savedTickVector);
    enableInterrupts();
}

void tickHandler() {
    enableInterrupts();  // let the keyboard and other interrupts in meanwhile
    if (viewer.tickCountdown == 0) return;
    uint8_t character;
    if (viewer.options.keyEndsWait != 0 && biosKeyWaiting(character)) {
        // The key stays in the BIOS buffer for whoever reads next. exitKey is
        // written before the count reaches 0, so the main flow sees it.
        viewer.tickCountdown = 1;
        viewer.exitKey = character;
    }
    viewer.tickCountdown = uint16_t(viewer.tickCountdown - 1);
}
