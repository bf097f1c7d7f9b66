// picexe make: any picture into a self-executing picture.
//
// The picture is loaded at the size it will have (image_load), then placed,
// quantised and coded (picture_maker); this file turns the options into
// those two steps and reports what was made.
#include <math.h>
#include <stdio.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tools/lib/image_load.h"
#include "tools/lib/output_file.h"
#include "tools/lib/picture_decode.h"
#include "tools/lib/picture_file.h"
#include "tools/lib/picture_maker.h"
#include "tools/lib/quantize.h"
#include "tools/lib/screen_fit.h"
#include "tools/picexe/batch.h"
#include "tools/picexe/commands.h"
#include "tools/picexe/exit_codes.h"
#include "tools/picexe/messages.h"
#include "tools/picexe/viewer_image.h"

namespace {

struct MakeOptions {
    BatchOptions files;
    int bits = 0;  // 0: the target's, or 8
    bool stored = false;
    std::string dither;  // empty: the target's, or fs
    std::string resize;
    std::string fit;
    std::string target;
    std::string place;  // empty: center with a target, top-left otherwise
    bool crop = false;
    bool ega = false;
    std::string creator = "picexe 1.0";
    std::string background = "000000";
    bool json = false;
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

    // The line goes out through the messages' own lock, after this one is
    // let go.
    void report() {
        std::unique_lock<std::mutex> lock(mutex_);
        auto next = start_ + std::chrono::seconds(1);
        while (!wake_.wait_until(lock, next, [this] { return done_; })) {
            char line[96];
            snprintf(line, sizeof line, "%s (%.0f s)", step_,
                     std::chrono::duration<double>(Clock::now() - start_).count());
            lock.unlock();
            notice("make", line);
            lock.lock();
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

void checkCreator(const std::string& creator) {
    if (creator.size() > CREATOR_TEXT_BYTES - 1) {
        failCommand(EXIT_USAGE, "--creator takes at most " + std::to_string(CREATOR_TEXT_BYTES - 1) + " characters");
    }
    for (unsigned char c : creator) {
        if (c < 0x20 || c > 0x7E) failCommand(EXIT_USAGE, "--creator takes printable ASCII characters only");
    }
}

// A picture that the card it was made for would refuse or show otherwise
// than it looks here gets a warning saying what the viewer will do.
void warnAboutCard(FitTarget card, const ScreenShape& screen, int bits, bool ega) {
    auto warnOf = [](const std::string& text) { warn("make", text); };
    const std::string bitsText = std::to_string(bits) + "-bit";
    switch (card) {
    case FitTarget::cga:
    case FitTarget::hercules:
        if (bits != 1) {
            warnOf(std::string(card == FitTarget::cga ? "a CGA" : "a Hercules card") + " shows only 1-bit pictures: on it " +
                 "the viewer will say \"Inappropriate video card.\" and end with exit code 2 (use --bits 1)");
        }
        break;
    case FitTarget::ega:
        if (bits > 4) {
            warnOf("an EGA shows at most 4 bits per pixel: on it the viewer will say \"Inappropriate video card.\" and "
                 "end with exit code 2 (use --bits 4)");
        } else if (bits > 1 && !ega) {
            warnOf("an EGA shows a " + bitsText + " picture's colours graded to its own 64, which changes them; " +
                 "--ega chooses among those 64 from the start");
        }
        break;
    case FitTarget::vga:
        if (bits <= 4 && screen.width == 320) {
            warnOf("the viewer shows " + bitsText + " pictures in the VGA's 640 x 480 mode: this 320 x 200 one " +
                 "will take its top left corner (--target vga16 makes 640 x 480 pictures of 16 colours)");
        } else if (bits > 4 && screen.width > 320) {
            warnOf("the viewer shows " + bitsText + " pictures on a plain VGA in its 320 x 200 mode: only the top " +
                 "left corner of this one will be seen there (--target svga is for super VGA cards)");
        }
        break;
    case FitTarget::svga: break;
    }
}

// The option values that are the same for every input, checked once.
struct MakePlan {
    MakeSettings settings;
    LoadRequest load;
    const char* target = nullptr;  // --target's name
};

MakePlan checkMakeOptions(const MakeOptions& options) {
    MakePlan plan;
    MakeSettings& settings = plan.settings;
    LoadRequest& load = plan.load;
    if (!parseRgbHex(options.background, settings.background)) {
        failCommand(EXIT_USAGE, "--background takes a colour as six hexadecimal digits, RRGGBB");
    }
    load.background = settings.background;
    checkCreator(options.creator);
    settings.creator = options.creator;
    settings.runLength = !options.stored;

    // A target sets the depth, the palette, the dither and the screen;
    // --bits, --ega and --dither given with it win over its own.
    Target target = Target::svga;
    const bool haveTarget = !options.target.empty();
    if (haveTarget && !parseTarget(options.target, target)) {
        failCommand(EXIT_USAGE, "--target takes cga, hercules, ega, vga16, vga or svga");
    }
    const TargetSettings& card = targetSettings(target);
    settings.bitsPerPixel = options.bits ? options.bits : haveTarget ? card.bitsPerPixel : 8;
    settings.egaColours = options.ega || (haveTarget && card.egaColours && settings.bitsPerPixel >= 2 &&
                                          settings.bitsPerPixel <= 4);
    if (options.ega && settings.bitsPerPixel > 4) failCommand(EXIT_USAGE, "--ega needs --bits 1, 2, 3 or 4");
    settings.dither = haveTarget ? card.dither : Dither::floydSteinberg;
    if (!options.dither.empty() && !parseDither(options.dither, settings.dither)) {
        failCommand(EXIT_USAGE, "--dither takes fs, ordered or none");
    }

    std::string error;
    FitTarget fit = FitTarget::vga;
    if (!options.fit.empty() && !parseFitTarget(options.fit, fit)) {
        failCommand(EXIT_USAGE, "--fit takes cga, hercules, ega, vga or svga");
    }
    const bool haveScreen = haveTarget || !options.fit.empty();
    if (!haveScreen && (!options.place.empty() || options.crop)) {
        failCommand(EXIT_USAGE, std::string(options.crop ? "--crop" : "--place") + " needs --target or --fit");
    }
    Place place = haveTarget ? Place::center : Place::topLeft;
    if (!options.place.empty() && !parsePlace(options.place, place)) {
        failCommand(EXIT_USAGE, "--place takes center or top-left");
    }
    load.frame.place = place;
    settings.place = place;
    if (!options.resize.empty()) {
        if (!parsePictureSize(options.resize, load.frame.size, &error)) failCommand(EXIT_USAGE, "--resize: " + error);
        load.frame.framing = Framing::exact;
    } else if (haveScreen) {
        const ScreenShape screen = haveTarget ? card.screen : screenShape(fit, settings.bitsPerPixel);
        load.frame.framing = options.crop ? Framing::fill : Framing::inside;
        load.frame.screen = screen;
        // The picture is made screen-sized with a target, and with --fit
        // when it is told where to go.
        if (haveTarget || !options.place.empty() || options.crop) settings.screen = {screen.width, screen.height};
        warnAboutCard(haveTarget ? card.fit : fit, screen, settings.bitsPerPixel, settings.egaColours);
    }

    if (haveTarget) plan.target = card.name;
    return plan;
}

// One picture from `input` into `outputPath`. `showSteps`: name the step
// under way while it takes long (one input on its own).
void makePicture(const MakeOptions& options, const MakePlan& plan, const BatchItem& item, bool showSteps) {
    const MakeSettings& settings = plan.settings;
    const std::string& input = item.input;
    const std::string& outputPath = item.output;
    std::string error;
    OutputFile output;
    if (!output.open(outputPath, &error, item.replace)) failCommand(EXIT_CANNOT_WRITE, error);
    std::optional<Progress> progress;
    if (showSteps) progress.emplace();
    auto step = [&](const char* name) {
        if (progress) progress->step(name);
    };
    step("reading the picture");
    RgbImage image;
    const std::string shownName = input == "-" ? std::string("standard input") : input;
    switch (loadImage(input, plan.load, image, &error)) {
    case LoadStatus::ok: break;
    case LoadStatus::cannotOpen: failCommand(EXIT_NO_INPUT, shownName + ": " + error);
    case LoadStatus::badData:
    case LoadStatus::tooLarge: failCommand(EXIT_BAD_DATA, shownName + ": " + error);
    }

    step("choosing the colours");
    MadePicture made;
    switch (makePictureFile(image, settings, viewerImageForPictures("make"), made, &error)) {
    case MakeStatus::ok: break;
    case MakeStatus::tooLarge:
        failCommand(EXIT_BAD_DATA, error + "; make it smaller with --target, --fit or --resize, or use fewer --bits");
    case MakeStatus::failed: failCommand(EXIT_INTERNAL, error);
    }
    image = RgbImage{};

    step("writing the file");
    if (!output.commit(made.file, &error)) failCommand(EXIT_CANNOT_WRITE, error);
    FILE* report = output.toStandardOutput() ? stderr : stdout;
    const int bits = settings.bitsPerPixel;
    if (options.json) {
        nlohmann::ordered_json out;
        out["output"] = outputPath;
        out["width"] = made.width;
        out["height"] = made.height;
        out["bitsPerPixel"] = bits;
        out["colours"] = made.colours;
        out["encoding"] = settings.runLength ? "run-length" : "stored";
        out["bytes"] = made.file.size();
        out["picture"] = {{"left", made.at.left}, {"top", made.at.top}, {"width", made.pictureWidth},
                          {"height", made.pictureHeight}};
        out["psnr"] = round(made.psnr * 100) / 100;
        out["target"] = plan.target ? nlohmann::ordered_json(plan.target) : nlohmann::ordered_json(nullptr);
        result(report, out.dump());  // one line a picture, also for many
        return;
    }
    char summary[200];
    snprintf(summary, sizeof summary, "%d x %d, %d bit%s, %d colour%s, %s lines, %s bytes, PSNR %.2f dB", made.width,
             made.height, bits, bits == 1 ? "" : "s", made.colours, made.colours == 1 ? "" : "s",
             settings.runLength ? "run-length" : "stored", withThousands(made.file.size()).c_str(), made.psnr);
    result(report, outputPath + ": " + summary);
}

void make(const MakeOptions& options) {
    const std::vector<BatchItem> items = planOutputs("make", options.files, OutputNaming::dosExecutable);
    const MakePlan plan = checkMakeOptions(options);
    // The first call into the picture loading: without it picexe ends here
    // with EXIT_UNAVAILABLE, before any file.
    showImageLibraryWarnings(verbosity() == Verbosity::verbose, "picexe make");
    const bool showSteps = items.size() == 1 && options.files.folder.empty() && verbosity() != Verbosity::quiet;
    runBatch("make", options.files, items, [&](const BatchItem& item) {
        makePicture(options, plan, item, showSteps);
    });
}

}  // namespace

void addMakeCommand(CLI::App& app) {
    auto options = std::make_shared<MakeOptions>();
    CLI::App* command = app.add_subcommand("make", "Make a self-executing picture from a picture");
    command->footer(std::string(
                        "Reads JPEG, PNG, GIF, WebP, TIFF, HEIF, SVG, BMP, PCX, TGA and more; the file - is standard input.\n"
                        "Sources up to 65,535 pixels on a side and 268,435,456 in all are scaled while they load (SVG at "
                        "any size); a source of the target's own screen size is taken pixel for pixel. Files up to 512 MB, "
                        "standard input up to 256 MB.\n"
                        "Memory: picexe stays within 512 MB in all, whatever -j; a picture whose loader must hold it whole "
                        "(progressive JPEG, interlaced PNG, GIF, HEIF, BMP, ...) at more than that is refused before it is "
                        "decoded, with what to do instead.\n"
                        "The viewer must be able to load and walk the picture: the file less its 512-byte "
                        "header at most 600 KB (614,400 bytes), the first line's code at most 54,928 bytes and "
                        "any two lines in a row at most 65,521; sides at most 32767. Larger pictures are refused.\n"
                        "Pictures of 2 to 8 bits get palettes the VGA DAC shows exactly; 1 bit is black and white.\n"
                        "Targets: cga 640x200 1 bit, hercules 720x348 1 bit, ega 640x350 16 of the EGA's 64 colours, "
                        "vga16 640x480 16 colours, vga 320x200 256 colours, svga 640x480 256 colours.\n") +
                    EXIT_STATUS_HELP);
    addBatchOptions(command, options->files, "The pictures (JPEG, PNG, GIF, WebP, TIFF, HEIF, SVG, BMP, PCX, TGA, ...; - for standard input)",
                    "The self-executing picture to write (default: NAME.EXE in the current folder, NAME the "
                    "input's DOS name)");
    CLI::Option* target =
        command->add_option("--target", options->target,
                            "Make the picture for one card's screen: cga, hercules, ega, vga16, vga or svga "
                            "(sets the size, --bits, --ega and --dither; centred with --background around it)")
            ->check(CLI::IsMember({"cga", "hercules", "ega", "vga16", "vga", "svga"}));
    command->add_option("--bits", options->bits, "Bits per pixel: 1 (black and white), 2, 3, 4 (planes) or 8 (default 8)")
        ->check(CLI::IsMember({1, 2, 3, 4, 8}));
    command->add_flag("--stored", options->stored, "Store the lines as they are (default: run-length coded)");
    command->add_option("--dither", options->dither, "Dithering: fs (Floyd-Steinberg, the default), ordered or none")
        ->check(CLI::IsMember({"fs", "ordered", "none"}));
    CLI::Option* resize = command->add_option("--resize", options->resize, "Scale to WIDTHxHEIGHT pixels")->excludes(target);
    command
        ->add_option("--fit", options->fit,
                     "Scale to the screen of cga (640x200), hercules (720x348), ega (640x350), vga (640x480 with "
                     "up to 4 bits, 320x200 with 8) or svga (640x480), keeping the picture's proportions on that "
                     "screen's pixels")
        ->check(CLI::IsMember({"cga", "hercules", "ega", "vga", "svga"}))
        ->excludes(resize)
        ->excludes(target);
    command->add_option("--place", options->place,
                        "Where on the screen the picture goes: center (the default with --target) or top-left; "
                        "the picture is made screen-sized")
        ->check(CLI::IsMember({"center", "top-left"}));
    command->add_flag("--crop", options->crop, "Fill the whole screen, cutting off what overflows (with --target or --fit)");
    command->add_flag("--ega", options->ega, "Choose the colours among the 64 an EGA can show (2 to 4 bits)");
    command->add_option("--creator", options->creator, "The creator text of the header, up to 24 characters")
        ->capture_default_str();
    command->add_option("--background", options->background,
                        "Colour under transparent pixels and around a placed picture, RRGGBB")
        ->capture_default_str();
    command->add_flag("--json", options->json, "Print what was made as one line of JSON a picture: size, colours, bytes, PSNR");
    command->callback([options]() { runCommand("make", [&] { make(*options); }); });
}
