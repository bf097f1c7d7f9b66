// picexe make: a PNG picture into a self-executing picture.
#include <stdio.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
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
#include "tools/picexe/exit_codes.h"
#include "tools/picexe/viewer_image.h"

namespace {

struct MakeOptions {
    std::string image;
    std::string output;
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

void make(const MakeOptions& options) {
    Dither dither = Dither::floydSteinberg;
    if (!parseDither(options.dither, dither)) failCommand(EXIT_USAGE, "--dither takes fs, ordered or none");
    uint32_t background = 0;
    if (!parseRgbHex(options.background, background)) {
        failCommand(EXIT_USAGE, "--background takes a colour as six hexadecimal digits, RRGGBB");
    }
    if (options.ega && options.bits > 4) failCommand(EXIT_USAGE, "--ega needs --bits 1, 2, 3 or 4");
    checkCreator(options.creator);
    PictureSize size;
    FitTarget fit = FitTarget::vga;
    std::string error;
    if (!options.resize.empty() && !parsePictureSize(options.resize, size, &error)) {
        failCommand(EXIT_USAGE, "--resize: " + error);
    }
    if (!options.fit.empty() && !parseFitTarget(options.fit, fit)) {
        failCommand(EXIT_USAGE, "--fit takes cga, hercules, ega, vga or svga");
    }

    OutputFile output;
    if (!output.open(options.output, &error)) failCommand(EXIT_CANNOT_WRITE, error);
    Progress progress;
    progress.step("reading the picture");
    RgbImage image;
    switch (loadPng(options.image, background, image, &error)) {
    case LoadStatus::ok: break;
    case LoadStatus::cannotOpen: failCommand(EXIT_NO_INPUT, options.image + ": " + error);
    case LoadStatus::badData:
    case LoadStatus::tooLarge: failCommand(EXIT_BAD_DATA, options.image + ": " + error);
    }

    if (!options.fit.empty()) {
        size = fitSize(image.width, image.height, screenShape(fit, options.bits));
        if ((fit == FitTarget::cga || fit == FitTarget::hercules) && options.bits != 1) {
            fprintf(stderr, "picexe make: warning: %s shows only 1-bit pictures; this one has %d bits\n", fitName(fit),
                    options.bits);
        }
    }
    if (size.width && (size.width != image.width || size.height != image.height)) {
        progress.step("resizing");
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

    progress.step("choosing the colours");
    QuantizeOptions quantize;
    quantize.bitsPerPixel = options.bits;
    quantize.dither = dither;
    quantize.egaColours = options.ega;
    IndexedImage indexed;
    if (!quantizeImage(image, quantize, indexed, &error)) failCommand(EXIT_INTERNAL, error);
    image = RgbImage{};
    spec.palette = indexed.palette;
    spec.pixels = std::move(indexed.indices);

    progress.step("coding the lines");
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

    progress.step("writing the file");
    if (!output.commit(file, &error)) failCommand(EXIT_CANNOT_WRITE, error);
    fprintf(output.toStandardOutput() ? stderr : stdout, "%s: %d x %d, %d bit%s, %d colour%s, %s lines, %s bytes\n", options.output.c_str(), spec.width, spec.height,
           spec.bitsPerPixel, spec.bitsPerPixel == 1 ? "" : "s", indexed.colours, indexed.colours == 1 ? "" : "s",
           spec.runLength ? "run-length" : "stored", withThousands(file.size()).c_str());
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
    command->add_option("IMAGE", options->image, "The picture, a PNG of any kind")->required();
    command->add_option("-o,--output", options->output, "The self-executing picture to write (.EXE)")->required();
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
