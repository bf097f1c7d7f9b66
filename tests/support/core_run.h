// Running pieces of the viewer's display code on a model PC that has a
// picture loaded, for the tests of the display core.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/host/session.h"
#include "tools/lib/picture_file.h"

class CoreRun {
public:
    CoreRun(const CardConfig& card, const PictureSpec& spec, const std::string& commandTail = "");
    CoreRun(const CardConfig& card, const std::vector<uint8_t>& file, const std::string& commandTail = "");

    // Runs fn with the platform bound to this machine.
    void run(const std::function<void()>& fn);

    ModelSession& session() { return session_; }
    Machine& machine() { return session_.machine(); }
    ScreenImage screen() { return machine().card().screen(); }
    // Port accesses made by fn (the log is cleared first).
    std::vector<PortAccess> portsOf(const std::function<void()>& fn);

private:
    ModelSession session_;
};

// A picture of the given shape with pixels from a generator.
PictureSpec makeSpec(int width, int height, int bitsPerPixel, bool runLength,
                     const std::function<uint8_t(int x, int y)>& pixel);
// A palette whose every entry differs, with components across 0..255.
std::array<uint8_t, 768> rampPalette();
