#include "tests/support/core_run.h"

#include <stdexcept>

namespace {
const std::function<void()>* g_body = nullptr;
void runBody() { (*g_body)(); }
}  // namespace

CoreRun::CoreRun(const CardConfig& card, const PictureSpec& spec, const std::string& commandTail)
    : CoreRun(card, buildPictureFile(spec), commandTail) {}

CoreRun::CoreRun(const CardConfig& card, const std::vector<uint8_t>& file, const std::string& commandTail)
    : session_(card) {
    std::string error;
    if (!session_.load(file, commandTail, &error)) throw std::runtime_error("load: " + error);
}

void CoreRun::run(const std::function<void()>& fn) {
    const std::function<void()>* outer = g_body;
    g_body = &fn;
    session_.run(runBody);
    g_body = outer;
}

std::vector<PortAccess> CoreRun::portsOf(const std::function<void()>& fn) {
    machine().portLog.clear();
    machine().recordingPorts = true;
    run(fn);
    machine().recordingPorts = false;
    return machine().portLog;
}

PictureSpec makeSpec(int width, int height, int bitsPerPixel, bool runLength,
                     const std::function<uint8_t(int x, int y)>& pixel) {
    PictureSpec spec;
    spec.width = width;
    spec.height = height;
    spec.bitsPerPixel = bitsPerPixel;
    spec.runLength = runLength;
    spec.palette = rampPalette();
    int mask = bitsPerPixel >= 8 ? 0xFF : (1 << bitsPerPixel) - 1;
    spec.pixels.resize(size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) spec.pixels[size_t(y) * width + x] = uint8_t(pixel(x, y) & mask);
    return spec;
}

std::array<uint8_t, 768> rampPalette() {
    std::array<uint8_t, 768> palette{};
    for (int i = 0; i < 256; ++i) {
        palette[3 * i] = uint8_t(i);
        palette[3 * i + 1] = uint8_t(255 - i);
        palette[3 * i + 2] = uint8_t((i * 37 + 11) & 0xFF);
    }
    // Entries 0-15 spread over the EGA grades.
    static const uint8_t kLevels[4] = {0x10, 0x50, 0x90, 0xE0};
    for (int i = 0; i < 16; ++i) {
        palette[3 * i] = kLevels[i & 3];
        palette[3 * i + 1] = kLevels[(i >> 2) & 3];
        palette[3 * i + 2] = kLevels[(i + (i >> 2)) & 3];
    }
    return palette;
}
