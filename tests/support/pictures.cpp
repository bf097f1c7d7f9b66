// Test pictures and runs.
#include "tests/support/pictures.h"

#include <stdexcept>

#include "tools/lib/key_names.h"

// At 4 bits, x 14 and y 10 give 14 / 7 + 30 + 140 / 97 = 2 + 30 + 1 = 33, and 33 % 16 stores
// colour 1.
PictureSpec patternPicture(int width, int height, int bitsPerPixel, bool runLength) {
    PictureSpec spec;
    spec.width = width;
    spec.height = height;
    spec.bitsPerPixel = bitsPerPixel;
    spec.runLength = runLength;
    int colours = bitsPerPixel >= 8 ? 256 : 1 << bitsPerPixel;
    spec.pixels.resize(size_t(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Runs of equal pixels (so run-length coding has work) that shift
            // from line to line.
            int value = ((x / 7) + (y * 3) + (x * y) / 97) % colours;
            spec.pixels[size_t(y) * width + x] = uint8_t(value);
        }
    }
    for (int i = 0; i < 256; ++i) {
        // The bytes wrap at 256: entry 7 is 3, 248, 141. Green alone already differs from entry to
        // entry, and all 256 are filled at any depth.
        spec.palette[size_t(i) * 3] = uint8_t(i * 37);
        spec.palette[size_t(i) * 3 + 1] = uint8_t(255 - i);
        spec.palette[size_t(i) * 3 + 2] = uint8_t(i * 11 + 64);
    }
    return spec;
}

RunResult runOn(const CardConfig& card, const std::vector<uint8_t>& file, const std::string& tail,
                const std::string& keys) {
    RunRequest request;
    request.file = file;
    request.card = card;
    request.commandTail = tail;
    std::string error;
    // A mistyped key list throws with the parser's message, so the picture never runs with the
    // wrong keys.
    if (!parseKeyList(keys, request.keys, &error)) throw std::invalid_argument(error);
    return runPicture(request);
}

// Every setting of the card but its kind keeps the CardConfig default.
RunResult runOn(CardKind card, const std::vector<uint8_t>& file, const std::string& tail, const std::string& keys) {
    CardConfig config;
    config.kind = card;
    return runOn(config, file, tail, keys);
}
