// picexe make: a PNG picture into a self-executing picture.
#include <stdio.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tools/lib/image_load.h"
#include "tools/lib/output_file.h"
#include "tools/lib/picture_decode.h"
#include "tools/lib/picture_file.h"
#include "tools/lib/quantize.h"
#include "tools/lib/resize.h"
#include "tools/picexe/commands.h"
#include "tools/picexe/batch.h"
#include "tools/picexe/exit_codes.h"
#include "tools/picexe/messages.h"
#include "tools/picexe/viewer_image.h"

namespace {

struct MakeOptions {
    BatchOptions files;
    int bits = 8;
    bool stored = false;
    std::string dither = "fs";
    std::string resize;
    std::string fit;
    bool ega = false;
    std::string creator = "picexe 1.0";
    std::string background = "000000";
};

// Names the step under way on standard error, once a second, as soon as
// the command has been running for more than a second.
class Progress {
public:
    Progress() : start_(Clock::now()), reporter_([this] { report(); }) {}
    ~Progress() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        reporter_.join();
    }
    void step(const char* name) {
        std::lock_guard<std::mutex> lock(mutex_);
        step_ = name;
    }

private:
    using Clock = std::chrono::steady_clock;

    void report() {
        std::unique_lock<std::mutex> lock(mutex_);
        auto next = start_ + std::chrono::seconds(1);
        while (!wake_.wait_until(lock, next, [this] { return done_; })) {
            const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
            fprintf(stderr, "picexe make: %s (%.0f s)\n", step_, seconds);
            next += std::chrono::seconds(1);
        }
    }

    const Clock::time_point start_;
    std::mutex mutex_;
    std::condition_variable wake_;
    const char* step_ = "starting";
    bool done_ = false;
    std::thread reporter_;
};

const char* fitName(FitTarget target) {
    switch (target) {
    case FitTarget::cga: return "CGA";
    case FitTarget::hercules: return "Hercules";
    case FitTarget::ega: return "EGA";
    case FitTarget::vga: return "VGA";
    case FitTarget::svga: return "super VGA";
    }
    return "";
}

void checkCreator(const std::string& creator) {
    if (creator.size() > CREATOR_TEXT_BYTES - 1) {
        failCommand(EXIT_USAGE, "--creator takes at most " + std::to_string(CREATOR_TEXT_BYTES - 1) + " characters");
    }
    for (unsigned char c : creator) {
        if (c < 0x20 || c > 0x7E) failCommand(EXIT_USAGE, "--creator takes printable ASCII characters only");
    }
}

// The picture's lines coded, with the code length of each line.
void codeLines(const PictureSpec& spec, std::vector<uint8_t>& data, std::vector<uint32_t>& lengths) {
    const int planes = spec.bitsPerPixel >= 2 && spec.bitsPerPixel <= 4 ? spec.bitsPerPixel : 1;
    data.clear();
    lengths.clear();
    for (int y = 0; y < spec.height; ++y) {
        const size_t before = data.size();
        const std::vector<uint8_t> line = lineBytes(spec, y);
        if (!spec.runLength) {
            data.insert(data.end(), line.begin(), line.end());
        } else {
            // Each plane line by itself: no run reaches into the next one.
            const size_t perPlane = line.size() / size_t(planes);
            for (int plane = 0; plane < planes; ++plane) {
                const std::vector<uint8_t> code = runLengthEncodeLine(line.data() + size_t(plane) * perPlane, perPlane);
                data.insert(data.end(), code.begin(), code.end());
            }
        }
        lengths.push_back(uint32_t(data.size() - before));
    }
}

// The option values that are the same for every input, checked once.
struct MakeSettings {
    Dither dither = Dither::floydSteinberg;
    uint32_t background = 0;
    PictureSize size;
    FitTarget fit = FitTarget::vga;
};

MakeSettings checkMakeOptions(const MakeOptions& options) {
    MakeSettings settings;
    Dither& dither = settings.dither;
    if (!parseDither(options.dither, dither)) failCommand(EXIT_USAGE, "--dither takes fs, ordered or none");
    uint32_t& background = settings.background;
    if (!parseRgbHex(options.background, background)) {
        failCommand(EXIT_USAGE, "--background takes a colour as six hexadecimal digits, RRGGBB");
    }
    if (options.ega && options.bits > 4) failCommand(EXIT_USAGE, "--ega needs --bits 1, 2, 3 or 4");
    checkCreator(options.creator);
    std::string error;
    if (!options.resize.empty() && !parsePictureSize(options.resize, settings.size, &error)) {
        failCommand(EXIT_USAGE, "--resize: " + error);
    }
    if (!options.fit.empty() && !parseFitTarget(options.fit, settings.fit)) {
        failCommand(EXIT_USAGE, "--fit takes cga, hercules, ega, vga or svga");
    }
    return settings;
}

// One picture from `input` into `outputPath`. `showSteps`: name the step
// under way while it takes long (one input on its own).
void makePicture(const MakeOptions& options, const MakeSettings& settings, const std::string& input,
                 const std::string& outputPath, bool showSteps) {
    const FitTarget fit = settings.fit;
    PictureSize size = settings.size;
    std::string error;
    OutputFile output;
    if (!output.open(outputPath, &error)) failCommand(EXIT_CANNOT_WRITE, error);
    std::optional<Progress> progress;
    if (showSteps) progress.emplace();
    auto step = [&](const char* name) {
        if (progress) progress->step(name);
    };
    step("reading the picture");
    RgbImage image;
    switch (loadPng(input, settings.background, image, &error)) {
    case LoadStatus::ok: break;
    case LoadStatus::cannotOpen: failCommand(EXIT_NO_INPUT, input + ": " + error);
    case LoadStatus::badData:
    case LoadStatus::tooLarge: failCommand(EXIT_BAD_DATA, input + ": " + error);
    }

    if (!options.fit.empty()) {
        size = fitSize(image.width, image.height, screenShape(fit, options.bits));
        if ((fit == FitTarget::cga || fit == FitTarget::hercules) && options.bits != 1) {
            warn("make", std::string(fitName(fit)) + " shows only 1-bit pictures; this one has " +
                             std::to_string(options.bits) + " bits");
        }
    }
    if (size.width && (size.width != image.width || size.height != image.height)) {
        step("resizing");
        image = resizeImage(image, size.width, size.height);
    }

    PictureSpec spec;
    spec.width = image.width;
    spec.height = image.height;
    spec.bitsPerPixel = options.bits;
    spec.runLength = !options.stored;
    spec.creator = options.creator;

    // A picture that cannot fit even at its best coding is refused before
    // the colours are chosen.
    LineLayout layout;
    layout.planes = options.bits >= 2 && options.bits <= 4 ? options.bits : 1;
    layout.planeBytes = options.bits > 4 ? spec.width : (spec.width + 7) / 8;
    layout.runLength = spec.runLength;
    const uint64_t leastFile = uint64_t(DOS_HEADER_BYTES) + VIEWER_IMAGE_BYTES + leastDataBytes(layout, spec.height);
    if (leastFile - DOS_HEADER_BYTES > VIEWER_MAX_LOAD_IMAGE_BYTES) {
        failCommand(EXIT_BAD_DATA, "a " + std::to_string(spec.width) + " x " + std::to_string(spec.height) +
                                       " picture is too large for the viewer: " +
                                       viewerLimitProblem(leastFile, {}) + "; make it smaller with --resize or --fit");
    }

    step("choosing the colours");
    QuantizeOptions quantize;
    quantize.bitsPerPixel = options.bits;
    quantize.dither = settings.dither;
    quantize.egaColours = options.ega;
    IndexedImage indexed;
    if (!quantizeImage(image, quantize, indexed, &error)) failCommand(EXIT_INTERNAL, error);
    image = RgbImage{};
    spec.palette = indexed.palette;
    spec.pixels = std::move(indexed.indices);

    step("coding the lines");
    std::vector<uint8_t> data;
    std::vector<uint32_t> lengths;
    codeLines(spec, data, lengths);
    const uint64_t fileBytes = uint64_t(DOS_HEADER_BYTES) + VIEWER_IMAGE_BYTES + data.size();
    const std::string problem = viewerLimitProblem(fileBytes, lengths);
    if (!problem.empty()) {
        failCommand(EXIT_BAD_DATA, "the viewer cannot show this picture: " + problem +
                                       "; make it smaller with --resize or --fit, or use fewer --bits");
    }
    const std::vector<uint8_t> file = buildPictureFile(viewerImageForPictures("make"), makeHeader(spec), spec.palette, data);

    step("writing the file");
    if (!output.commit(file, &error)) failCommand(EXIT_CANNOT_WRITE, error);
    char summary[160];
    snprintf(summary, sizeof summary, "%d x %d, %d bit%s, %d colour%s, %s lines, %s bytes", spec.width, spec.height,
             spec.bitsPerPixel, spec.bitsPerPixel == 1 ? "" : "s", indexed.colours, indexed.colours == 1 ? "" : "s",
             spec.runLength ? "run-length" : "stored", withThousands(file.size()).c_str());
    result(output.toStandardOutput() ? stderr : stdout, outputPath + ": " + summary);
}

void make(const MakeOptions& options) {
    const std::vector<BatchItem> items = planOutputs("make", options.files, OutputNaming::dosExecutable);
    const MakeSettings settings = checkMakeOptions(options);
    const bool showSteps = items.size() == 1 && options.files.folder.empty() && verbosity() != Verbosity::quiet;
    runBatch("make", options.files, items, [&](const BatchItem& item) {
        makePicture(options, settings, item.input, item.output, showSteps);
    });
}

}  // namespace

void addMakeCommand(CLI::App& app) {
    auto options = std::make_shared<MakeOptions>();
    CLI::App* command = app.add_subcommand("make", "Make a self-executing picture from a PNG");
    command->footer(std::string(
                        "The viewer must be able to load and walk the picture: the file less its 512-byte\n"
                        "header at most 600 KB (614,400 bytes), the first line's code at most 54,928 bytes and\n"
                        "any two lines in a row at most 65,521; sides at most 32767. Larger pictures are refused.\n"
                        "Pictures of 2 to 8 bits get palettes the VGA DAC shows exactly; 1 bit is black and white.\n") +
                    EXIT_STATUS_HELP);
    addBatchOptions(command, options->files, "The pictures, PNGs of any kind", "The self-executing picture to write (.EXE)");
    command->add_option("--bits", options->bits, "Bits per pixel: 1 (black and white), 2, 3, 4 (planes) or 8")
        ->check(CLI::IsMember({1, 2, 3, 4, 8}))
        ->capture_default_str();
    command->add_flag("--stored", options->stored, "Store the lines as they are (default: run-length coded)");
    command->add_option("--dither", options->dither, "Dithering: fs (Floyd-Steinberg), ordered or none")
        ->check(CLI::IsMember({"fs", "ordered", "none"}))
        ->capture_default_str();
    CLI::Option* resize = command->add_option("--resize", options->resize, "Scale to WIDTHxHEIGHT pixels");
    command
        ->add_option("--fit", options->fit,
                     "Scale to the screen of cga (640x200), hercules (720x348), ega (640x350), vga (640x480 with "
                     "up to 4 bits, 320x200 with 8) or svga (640x480), keeping the picture's proportions on that "
                     "screen's pixels")
        ->check(CLI::IsMember({"cga", "hercules", "ega", "vga", "svga"}))
        ->excludes(resize);
    command->add_flag("--ega", options->ega, "Choose the colours among the 64 an EGA can show (2 to 4 bits)");
    command->add_option("--creator", options->creator, "The creator text of the header, up to 24 characters")
        ->capture_default_str();
    command->add_option("--background", options->background, "Colour under transparent pixels, RRGGBB")
        ->capture_default_str();
    command->callback([options]() { runCommand("make", [&] { make(*options); }); });
}
