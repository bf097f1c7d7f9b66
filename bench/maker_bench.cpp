// The maker's speed and quality (Google Benchmark).
//
// BM_Palette: the palette search and remapping of a 640 x 480 photograph
// (bench/quality/test_photo.h) to 256 and to 16 colours, in each of the
// settings worth comparing: libimagequant's speed, its search among the
// DAC's 6-bit colours (posterization), its dither level, the Lloyd
// refinement by hand on top, and our own error diffusion's share of the
// error in smooth and in busy parts. The PSNR counter is the picture as a VGA shows
// it against the photograph; bench/quality/run_quality.sh sets the default
// against pngquant.
//
// BM_CameraJpeg: a 6000 x 4000 JPEG (written here from the same kind of
// photograph) made into a 640 x 480 picture of 256 colours: loading,
// fitting, palette, coding. The counter peak_MB is the peak resident memory
// of one such make in a process of its own (this program run again with
// --make-once), so that nothing this process holds is counted.
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <vips/vips.h>

#include "bench/quality/test_photo.h"
#include "tools/lib/image_load.h"
#include "tools/lib/picture_file.h"
#include "tools/lib/picture_maker.h"
#include "tools/lib/quantize.h"

namespace {

struct PaletteCase {
    const char* name;
    int bits;
    QuantizeTuning tuning;
    Dither dither = Dither::floydSteinberg;
};

// {speed, posterize, ditherLevel, refine, libraryDither, busyDitherLevel}
const PaletteCase PALETTE_CASES[] = {
    {"256/default", 8, {}},
    {"256/fs0.7-everywhere", 8, {4, true, 0.7f, true, false}},  // the default but for busy parts
    {"256/speed8", 8, {8, true, -1, true, false}},
    {"256/library-only", 8, {4, true, 1.0f, false, true}},  // what pngquant --posterize 2 does
    {"256/library-speed1", 8, {1, true, 1.0f, false, true}},
    {"256/library-speed8", 8, {8, true, 1.0f, false, true}},
    {"256/library-dither0.5", 8, {4, true, 0.5f, false, true}},
    {"256/library-8-bit-search", 8, {4, false, 1.0f, false, true}},
    {"256/refined+library-dither", 8, {4, true, 1.0f, true, true}},
    {"256/speed4", 8, {4, true, 0.6f, true, false}},
    {"256/speed6", 8, {6, true, 0.6f, true, false}},
    {"256/full-fs", 8, {8, true, 1.0f, true, false}},
    {"256/fs0.75", 8, {8, true, 0.75f, true, false}},
    {"256/unrefined", 8, {8, true, 0.6f, false, false}},
    {"256/none", 8, {}, Dither::none},
    {"256/none-speed6", 8, {6, true, 0.6f, true, false}, Dither::none},
    {"256/none-speed10", 8, {10, true, 0.6f, true, false}, Dither::none},
    {"256/none-unrefined", 8, {8, true, 0.6f, false, false}, Dither::none},
    {"16/default", 4, {}},
    {"16/fs0.65-everywhere", 4, {4, true, 0.65f, true, false}},
    {"16/speed8", 4, {8, true, -1, true, false}},
    {"16/library-only", 4, {4, true, 1.0f, false, true}},
    {"16/library-speed1", 4, {1, true, 1.0f, false, true}},
    {"16/library-dither0.5", 4, {4, true, 0.5f, false, true}},
    {"16/refined+library-dither", 4, {4, true, 1.0f, true, true}},
    {"16/speed4", 4, {4, true, 0.6f, true, false}},
    {"16/speed6", 4, {6, true, 0.6f, true, false}},
    {"16/full-fs", 4, {8, true, 1.0f, true, false}},
    {"16/fs0.75", 4, {8, true, 0.75f, true, false}},
    {"16/unrefined", 4, {8, true, 0.6f, false, false}},
    {"16/none", 4, {}, Dither::none},
    {"16/none-speed6", 4, {6, true, 0.6f, true, false}, Dither::none},
};

void BM_Palette(benchmark::State& state, const PaletteCase& c) {
    static const RgbImage source = test_photo::makePicture(640, 480);
    QuantizeOptions options;
    options.bitsPerPixel = c.bits;
    options.tuning = c.tuning;
    options.dither = c.dither;
    IndexedImage result;
    for (auto _ : state) {
        if (!quantizeImage(source, options, result, nullptr)) throw std::runtime_error("quantizing failed");
        benchmark::DoNotOptimize(result.indices.data());
    }
    state.counters["PSNR"] = shownPsnr(source, result.indices, result.palette.data());
    state.counters["colours"] = result.colours;
}

// The whole maker on the photograph (placing, palette, coding, file),
// after loading.
void BM_Make(benchmark::State& state) {
    static const RgbImage source = test_photo::makePicture(640, 480);
    MakeSettings settings;
    settings.bitsPerPixel = int(state.range(0));
    MadePicture made;
    for (auto _ : state) {
        if (makePictureFile(source, settings, hostViewerImage(), made, nullptr) != MakeStatus::ok) {
            throw std::runtime_error("making failed");
        }
    }
    state.counters["PSNR"] = made.psnr;
}

// A file of this process's own in the temporary folder.
std::string scratchPath(const char* name) {
    return (std::filesystem::temp_directory_path() / ("maker_bench_" + std::to_string(getpid()) + "_" + name))
        .string();
}

// Loading the photograph as a PNG at its own size.
void BM_LoadPng(benchmark::State& state) {
    const std::string path = scratchPath("photo.png");
    const RgbImage source = test_photo::makePicture(640, 480);
    VipsImage* image = vips_image_new_from_memory(source.rgb.data(), source.rgb.size(), 640, 480, 3, VIPS_FORMAT_UCHAR);
    if (!image || vips_pngsave(image, path.c_str(), nullptr) != 0) throw std::runtime_error("cannot write the PNG");
    g_object_unref(image);
    RgbImage loaded;
    for (auto _ : state) {
        if (loadImage(path, LoadRequest{}, loaded, nullptr) != LoadStatus::ok) throw std::runtime_error("load failed");
    }
    std::filesystem::remove(path);
}

std::string cameraJpegPath() {
    static const std::string path = [] {
        const std::string where = scratchPath("6000x4000.jpg");
        const RgbImage big = test_photo::makePicture(6000, 4000);
        VipsImage* image = vips_image_new_from_memory(big.rgb.data(), big.rgb.size(), big.width, big.height, 3,
                                                      VIPS_FORMAT_UCHAR);
        if (!image || vips_jpegsave(image, where.c_str(), "Q", 90, nullptr) != 0) {
            throw std::runtime_error("cannot write the JPEG: " + std::string(vips_error_buffer()));
        }
        g_object_unref(image);
        return where;
    }();
    return path;
}

struct RemoveCameraJpeg {
    ~RemoveCameraJpeg() {
        std::error_code ignored;
        std::filesystem::remove(scratchPath("6000x4000.jpg"), ignored);
    }
} removeCameraJpeg;

// What `picexe make CAMERA.JPG --target svga` does, but the writing.
size_t makeFromCamera(const std::string& path) {
    LoadRequest load;
    load.frame.framing = Framing::inside;
    load.frame.screen = {640, 480, 1, 1};
    RgbImage image;
    std::string error;
    if (loadImage(path, load, image, &error) != LoadStatus::ok) throw std::runtime_error(error);
    MakeSettings settings;
    settings.screen = {640, 480};
    MadePicture made;
    if (makePictureFile(image, settings, hostViewerImage(), made, &error) != MakeStatus::ok) {
        throw std::runtime_error(error);
    }
    return made.file.size();
}

// Peak resident memory in MB of one make in a fresh process.
double peakMegabytesOfOneMake(const std::string& path) {
    const pid_t child = fork();
    if (child == 0) {
        execl("/proc/self/exe", "maker_bench", "--make-once", path.c_str(), nullptr);
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("the measuring run failed");
    }
    return double(usage.ru_maxrss) / 1024.0;
}

void BM_CameraJpeg(benchmark::State& state) {
    const std::string path = cameraJpegPath();
    for (auto _ : state) benchmark::DoNotOptimize(makeFromCamera(path));
    state.counters["peak_MB"] = peakMegabytesOfOneMake(path);
}

}  // namespace

int main(int argc, char** argv) {
    if (VIPS_INIT("maker_bench") != 0) return 1;
    if (argc == 3 && strcmp(argv[1], "--make-once") == 0) {
        try {
            makeFromCamera(argv[2]);
        } catch (const std::exception& error) {
            fprintf(stderr, "maker_bench: %s\n", error.what());
            return 1;
        }
        return 0;
    }
    for (const PaletteCase& c : PALETTE_CASES) {
        benchmark::RegisterBenchmark((std::string("BM_Palette/") + c.name).c_str(), BM_Palette, c)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("BM_Make", BM_Make)->Arg(8)->Arg(4)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_LoadPng", BM_LoadPng)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_CameraJpeg", BM_CameraJpeg)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
