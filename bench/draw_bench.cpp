// Decoding and drawing a 640x480 run-length picture on the model PC, beside
// Pillow decoding the same picture as a PCX file in the same run:
//   banked    256 colours on the Tseng ET4000 (every line, four crossing bank ends)
//   planar16  16 colours in VGA mode 12h (four plane lines a line, map mask)
//   mode13    256 colours on the VGA 320x200 screen (200 lines cut to 320 bytes)
//   pillow    Pillow's PCX decode of the picture (/usr/bin/python3, python3-pil)
// Each picture comes photo-like (smooth gradients with noise, few runs) and
// flat (wide bands of one colour, nearly all runs). Throughput is the bytes
// written to video memory per second; "vs_pillow" is how many times faster
// than Pillow's decode of the same picture the model drew it (the goal: 1 or
// more for the banked photo). Both sides of that ratio are the thread's
// processor time, so a busy machine tilts it neither way; Pillow's rows show
// the same processor time as their manual time.
#include <benchmark/benchmark.h>

#include <stdint.h>
#include <stdio.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "adapters/mode_setup.h"
#include "bench/pcx_file.h"
#include "control/viewer_data.h"
#include "picture/draw.h"
#include "platform/host/session.h"
#include "tools/lib/picture_file.h"

namespace {

enum class Look { Photo, Flat };

PictureSpec makePicture(Look look, int bits) {
    PictureSpec spec;
    spec.width = 640;
    spec.height = 480;
    spec.bitsPerPixel = bits;
    spec.runLength = true;
    for (int i = 0; i < 768; ++i) spec.palette[i] = uint8_t(i * 7);
    spec.pixels.resize(640 * 480);
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            uint8_t v;
            if (look == Look::Flat) {
                v = uint8_t(((y / 60) * 32 + (x / 160) * 8) | 0xC0 * ((x / 160) & 1));
                if (bits == 4) v = uint8_t((y / 60) * 2 + (x / 160) % 2);
            } else {
                uint32_t h = uint32_t(x) * 2654435761u ^ uint32_t(y) * 40503u;
                h ^= h >> 15;
                v = uint8_t((x + y) / 5 + (h & 7));
                // 16 colours: the gradient in 16 steps, dithered by the noise.
                if (bits == 4) v = uint8_t(((x + y) * 16 / 1120 + ((h & 7) > 5)) & 15);
            }
            spec.pixels[size_t(y) * 640 + x] = v;
        }
    }
    return spec;
}

// ---- Pillow ----------------------------------------------------------------

constexpr int kPillowDecodes = 40;

// The seconds of each of kPillowDecodes decodes of the picture as a PCX
// file; empty when python3 or Pillow is missing. Measured once a picture.
const std::vector<double>& pillowDecodes(Look look, int bits) {
    static std::map<std::pair<Look, int>, std::vector<double>> measured;
    auto key = std::make_pair(look, bits);
    auto found = measured.find(key);
    if (found != measured.end()) return found->second;
    std::vector<double>& times = measured[key];
    std::vector<uint8_t> pcx = pcxFile(makePicture(look, bits));
    std::string path = "/tmp/picstub-bench-" + std::to_string(getpid()) + ".pcx";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(pcx.data()), std::streamsize(pcx.size()));
    std::string command = "/usr/bin/python3 " PICSTUB_BENCH_DIR "/pillow_decode.py " + path + " " +
                          std::to_string(kPillowDecodes) + " 2>/dev/null";
    if (FILE* out = popen(command.c_str(), "r")) {
        char line[128];
        while (fgets(line, sizeof line, out)) {
            double seconds;
            if (sscanf(line, "%lf", &seconds) == 1) times.push_back(seconds);
        }
        if (pclose(out) != 0) times.clear();
    }
    unlink(path.c_str());
    return times;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void benchPillow(benchmark::State& state, Look look, int bits) {
    const std::vector<double>& times = pillowDecodes(look, bits);
    if (times.size() != size_t(kPillowDecodes)) {
        state.SkipWithError("no /usr/bin/python3 with Pillow (python3-pil)");
        return;
    }
    size_t i = 0;
    for (auto _ : state) state.SetIterationTime(times[i++ % times.size()]);
    state.SetBytesProcessed(int64_t(640 * 480 * bits / 8) * state.iterations());
}

// ---- The model ---------------------------------------------------------------

benchmark::State* g_state = nullptr;
double g_seconds = 0;

double threadSeconds() {
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

void drawRepeatedly() {
    double start = threadSeconds();
    for (auto _ : *g_state) drawPicture();
    g_seconds = threadSeconds() - start;
}

AdapterId g_adapter;

void setUp() {
    viewer.options.adapter = g_adapter;
    viewer.options.banked = isSuperVga(g_adapter) ? 0xFF : 0;
    if (!setDisplayMode()) throw std::runtime_error("mode set refused");
}

// compare: the screen shows the whole 640x480 picture, so Pillow's decode of
// it is the yardstick.
void benchDraw(benchmark::State& state, CardKind card, AdapterId adapter, Look look, int bits, bool compare) {
    CardConfig config;
    config.kind = card;
    ModelSession session(config);
    PictureSpec spec = makePicture(look, bits);
    std::vector<uint8_t> file = buildPictureFile(spec);
    std::string error;
    if (!session.load(file, "", &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    g_adapter = adapter;
    session.run(setUp);
    session.setTickLimit(UINT32_MAX);
    g_state = &state;
    session.run(drawRepeatedly);
    uint64_t lineBytes = uint64_t(viewer.geometry.screenBytesPerLine) * (bits == 4 ? 4 : 1);
    state.SetBytesProcessed(int64_t(lineBytes * viewer.geometry.screenLines * state.iterations()));
    state.counters["code_bytes"] = double(file.size() - DOS_HEADER_BYTES - IMAGE_DATA_OFFSET);
    if (compare && state.iterations() > 0) {
        const std::vector<double>& pillow = pillowDecodes(look, bits);
        if (!pillow.empty())
            state.counters["vs_pillow"] = median(pillow) / (g_seconds / double(state.iterations()));
    }
}

}  // namespace

BENCHMARK_CAPTURE(benchPillow, pcx_photo_8bit, Look::Photo, 8)->UseManualTime()->Iterations(kPillowDecodes)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(benchPillow, pcx_flat_8bit, Look::Flat, 8)->UseManualTime()->Iterations(kPillowDecodes)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(benchPillow, pcx_photo_4bit, Look::Photo, 4)->UseManualTime()->Iterations(kPillowDecodes)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(benchPillow, pcx_flat_4bit, Look::Flat, 4)->UseManualTime()->Iterations(kPillowDecodes)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(benchDraw, banked_photo, CardKind::Tseng, ADAPTER_TSENG, Look::Photo, 8, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(benchDraw, banked_flat, CardKind::Tseng, ADAPTER_TSENG, Look::Flat, 8, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(benchDraw, planar16_photo, CardKind::Vga, ADAPTER_VGA, Look::Photo, 4, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(benchDraw, planar16_flat, CardKind::Vga, ADAPTER_VGA, Look::Flat, 4, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(benchDraw, mode13_photo, CardKind::Vga, ADAPTER_VGA, Look::Photo, 8, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(benchDraw, mode13_flat, CardKind::Vga, ADAPTER_VGA, Look::Flat, 8, false)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
