// Running a whole self-executing picture on the model PC and reporting what
// happened: what the host tools and the end-to-end tests use.
#pragma once

#include <stdint.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "model/card_config.h"
#include "model/keyboard.h"
#include "model/machine.h"
#include "model/video_card.h"

struct RunRequest {
    std::vector<uint8_t> file;        // the self-executing picture, whole
    CardConfig card;
    std::string commandTail;          // as DOS passes it, leading blank included
    std::vector<ScriptedKey> keys;    // typed ahead (atTick -1) or pressed at a tick
    uint32_t tickLimit = 40000;       // simulated ticks before the run is stopped
    bool recordPorts = false;
    bool recordDacUploads = false;
    // Called after each DAC upload with the screen as it then shows.
    std::function<void(const ScreenImage&)> onDacUpload;
};

struct RunResult {
    bool loaded = false;
    std::string loadError;
    bool exited = false;              // the program ended through DOS
    bool timedOut = false;            // stopped at tickLimit
    int exitCode = -1;
    std::string output;               // text written through DOS, byte for byte
    uint16_t adapter = 0xFFFF;        // the AdapterId the run settled on
    bool displayed = false;           // the display phase was reached
    int modeAtDisplayEnd = -1;
    int modeAtExit = -1;
    ScreenImage displayScreen;        // when the wait ended
    ScreenImage finalScreen;          // at the exit
    uint32_t ticksElapsed = 0;
    uint32_t ticksWaited = 0;
    bool keyEndedWait = false;
    bool tickVectorRestored = false;
    int vectorCalls = 0;              // DOS get/set vector calls
    int vectorCallsInterruptsOn = 0;  // of those, made with interrupts enabled
    int keysLeft = 0;
    std::vector<PortAccess> ports;
    std::vector<std::array<uint8_t, 768>> dacUploads;  // 6-bit DAC entries after each upload
};

RunResult runPicture(const RunRequest& request);
