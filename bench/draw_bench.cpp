// Decoding and drawing a 640x480 256-colour run-length picture on the model
// PC: on a banked super VGA screen (every line, four crossing bank ends) and
// on the VGA 320x200 screen (200 lines cut to 320 bytes). Throughput is the
// bytes written to video memory per second.
#include <benchmark/benchmark.h>

#include <stdint.h>

#include <stdexcept>
#include <string>

#include "adapters/mode_setup.h"
#include "control/viewer_data.h"
#include "picture/draw.h"
#include "platform/host/session.h"
#include "tools/lib/picture_file.h"

namespace {

enum class Look { Photo, Flat };

// Photo-like: smooth gradients with noise, few runs. Flat: wide bands of one
// colour, nearly all 63-byte runs.
PictureSpec makePicture(Look look) {
    PictureSpec spec;
    spec.width = 640;
    spec.height = 480;
    spec.bitsPerPixel = 8;
    spec.runLength = true;
    for (int i = 0; i < 768; ++i) spec.palette[i] = uint8_t(i * 7);
    spec.pixels.resize(640 * 480);
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            uint8_t v;
            if (look == Look::Flat) {
                v = uint8_t(((y / 60) * 32 + (x / 160) * 8) | 0xC0 * ((x / 160) & 1));
            } else {
                uint32_t h = uint32_t(x) * 2654435761u ^ uint32_t(y) * 40503u;
                h ^= h >> 15;
                v = uint8_t((x + y) / 5 + (h & 7));
            }
            spec.pixels[size_t(y) * 640 + x] = v;
        }
    }
    return spec;
}

benchmark::State* g_state = nullptr;

void drawRepeatedly() {
    for (auto _ : *g_state) drawPicture();
}

void setUp(AdapterId adapter) {
    viewer.options.adapter = adapter;
    viewer.options.banked = isSuperVga(adapter) ? 0xFF : 0;
    if (!setDisplayMode()) throw std::runtime_error("mode set refused");
}

void benchDraw(benchmark::State& state, CardKind card, AdapterId adapter, Look look) {
    CardConfig config;
    config.kind = card;
    ModelSession session(config);
    PictureSpec spec = makePicture(look);
    std::vector<uint8_t> file = buildPictureFile(spec);
    std::string error;
    if (!session.load(file, "", &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    static AdapterId s_adapter;
    s_adapter = adapter;
    session.run([] { setUp(s_adapter); });
    session.setTickLimit(UINT32_MAX);
    g_state = &state;
    session.run(drawRepeatedly);
    uint64_t perPicture = uint64_t(viewer.geometry.screenBytesPerLine) * viewer.geometry.screenLines;
    state.SetBytesProcessed(int64_t(perPicture * state.iterations()));
    state.counters["code_bytes"] = double(file.size() - DOS_HEADER_BYTES - IMAGE_DATA_OFFSET);
}

}  // namespace

BENCHMARK_CAPTURE(benchDraw, banked_photo, CardKind::Tseng, ADAPTER_TSENG, Look::Photo)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(benchDraw, banked_flat, CardKind::Tseng, ADAPTER_TSENG, Look::Flat)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(benchDraw, mode13_photo, CardKind::Vga, ADAPTER_VGA, Look::Photo)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(benchDraw, mode13_flat, CardKind::Vga, ADAPTER_VGA, Look::Flat)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
