// picexe show: runs a self-executing picture on the model PC.
#include <stdio.h>
#include <sys/stat.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/host/program_run.h"
#include "tools/lib/key_names.h"
#include "tools/lib/output_file.h"
#include "tools/lib/picture_card.h"
#include "tools/lib/picture_file.h"
#include "tools/lib/screen_aspect.h"
#include "tools/lib/screen_png.h"
#include "tools/picexe/card_knobs.h"
#include "tools/picexe/commands.h"
#include "tools/picexe/exit_codes.h"
#include "tools/picexe/picture_input.h"
#include "tools/picexe/run_summary.h"

namespace {

// The command line fills this in, and show then completes it: chooseCard sets an empty card, and
// the card's name decides config.kind.
struct ShowOptions {
    std::string file;
    std::string card;  // empty: the card the picture was made for
    std::string args;
    std::string keys;
    std::string json;
    std::string screen;
    std::string finalScreen;
    std::string frames;
    // Must be above zero, since the frame callback divides by it.
    int framesEvery = 1;
    bool aspect = false;
    bool exitCode = false;  // exit with the viewer's exit code
    bool force = false;
    uint32_t tickLimit = 40000;
    // The knob options write straight into this, so it already holds their settings when show sets
    // the kind.
    CardConfig config;
};

// Returns the status it was given, so a caller can report and leave in one statement: return
// fail(...).
int fail(int status, const std::string& message) {
    fprintf(stderr, "picexe show: %s\n", message.c_str());
    return status;
}

// The names --card takes, from the model's own table: "none, cga, ...".
std::string cardNames() {
    std::string names;
    for (const char* name : cardKindNames()) names += std::string(names.empty() ? "" : ", ") + name;
    return names;
}

Replace replaceOf(const ShowOptions& options) { return options.force ? Replace::any : Replace::writable; }

// Needs options.card to be settled by chooseCard, since the run's own summary does not name the
// card.
bool writeJson(const ShowOptions& options, const RunResult& result, std::string* error) {
    nlohmann::json summary = runSummary(result);
    summary["card"] = options.card;
    std::string text = summary.dump(2) + "\n";
    return writeOutputFile(options.json, std::vector<uint8_t>(text.begin(), text.end()), error, replaceOf(options));
}

// Without --card, the card the picture was made for; a file that holds no
// picture header is taken as a header without the signature, which
// cardForPicture sends to the VGA. The words that say why, or "".
std::string chooseCard(ShowOptions& options, const std::vector<uint8_t>& file) {
    if (!options.card.empty()) return "";
    PictureFile picture;
    // The reset drops whatever a failed parse may have left in the header, so the choice of card
    // rests on default values.
    if (!parsePictureFile(file, picture, nullptr)) picture.header = PictureHeader{};
    // The choice is stored in the options because the kind lookup, the JSON and the messages all
    // read the name from there.
    options.card = cardForPicture(picture.header, picture.palette).card;
    if (picture.header.signature != PICTURE_SIGNATURE) return "";
    return "the card " + pictureDescription(picture.header) + " is made for; --card chooses another";
}

// The screen as written: its own pixels, or with --aspect its 4:3 picture.
ScreenImage shaped(const ShowOptions& options, const ScreenImage& screen) {
    return options.aspect ? fourByThreeScreen(screen) : screen;
}

// What a run without any output option tells: one line.
std::string summaryLine(const ShowOptions& options, const RunResult& result, const std::string& chosen) {
    char mode[16];
    // Mode 19 becomes "0x13", so a line can read "..., mode 0x13 (320 x 200), picture shown, exit
    // code 13".
    snprintf(mode, sizeof mode, "0x%02X", unsigned(result.modeAtDisplayEnd));
    std::string line = options.file + " on the " + options.card + " card";
    line += (chosen.empty() ? "" : " (" + chosen + ")") + std::string(": ");
    if (result.displayed) {
        line += std::string(adapterName(result.adapter)) + " adapter, mode " + mode + " (" +
                std::to_string(result.displayScreen.width) + " x " + std::to_string(result.displayScreen.height) +
                "), picture shown";
    } else {
        line += "no picture shown";
    }
    // A run cut off by the limit names the limit in place of an exit code.
    if (result.timedOut) return line + ", stopped at the tick limit";
    return line + ", exit code " + std::to_string(result.exitCode);
}

// Settles the card, runs the picture, then writes the viewer's text, the outputs and last the
// messages. The result is the exit status of the command. The first failure returns at once, so
// outputs written before it stay on disk and later ones are not tried.
int show(ShowOptions& options) {
    std::vector<uint8_t> file;
    std::string error;
    int readStatus = 0;
    // attempt hands a read failure back as a status and a text, so it leaves through fail like the
    // other errors.
    if (!attempt([&] { readPictureBytesOrFail(options.file, file); }, readStatus, error)) return fail(readStatus, error);
    // Has to come before the file's bytes are moved into the request.
    const std::string chosen = chooseCard(options, file);
    // Fills in config.kind, so it must run before the config is copied into the request. A card
    // picked by chooseCard goes through the same lookup as one named by --card.
    if (!cardKindFromName(options.card, options.config.kind)) {
        return fail(EXIT_USAGE, "unknown card '" + options.card + "'; --card takes " + cardNames());
    }

    RunRequest request;
    request.file = std::move(file);
    request.card = options.config;
    request.commandTail = options.args;
    request.tickLimit = options.tickLimit;
    if (!parseKeyList(options.keys, request.keys, &error)) return fail(EXIT_USAGE, error);

    int frameNumber = 0;
    int uploadNumber = 0;
    std::string frameError;
    if (!options.frames.empty()) {
        // The result is ignored because mkdir also fails when the directory is already there. It
        // makes just the last part of a path, so the parent must exist.
        mkdir(options.frames.c_str(), 0755);
        // Captures the counters, the error and the options by reference, which holds because
        // runPicture is called while they are all still in scope.
        request.onDacUpload = [&](const ScreenImage& screen) {
            // The upload is counted before either test can skip it. With --frames-every 3, uploads
            // 0, 3 and 6 become frame-0000, frame-0001 and frame-0002. After a failed write no
            // more frames are written, which keeps the first error.
            if (uploadNumber++ % options.framesEvery != 0 || !frameError.empty()) return;
            char name[32];
            snprintf(name, sizeof name, "/frame-%04d.png", frameNumber++);
            writeScreenPng(options.frames + name, shaped(options, screen), &frameError, replaceOf(options));
        };
    }

    RunResult result = runPicture(request);
    if (!result.loaded) return fail(EXIT_BAD_DATA, result.loadError);
    // A PNG on standard output takes it: the viewer's text goes to standard
    // error then.
    const bool pngToStdout = options.screen == "-" || options.finalScreen == "-" || options.json == "-";
    // Written by length, so zero bytes in the viewer's text do not cut it short. JSON on standard
    // output moves the text to standard error just as a PNG does.
    fwrite(result.output.data(), 1, result.output.size(), pngToStdout ? stderr : stdout);
    // Gets the viewer's text out before the outputs and messages that follow.
    fflush(pngToStdout ? stderr : stdout);
    const bool anyOutput =
        !options.screen.empty() || !options.finalScreen.empty() || !options.json.empty() || !options.frames.empty();
    // The summary line appears only when no output option was given, so it cannot mix with a PNG
    // or JSON on standard output.
    if (!anyOutput) printf("%s\n", summaryLine(options, result, chosen).c_str());

    // The frame callback returns nothing, so its error waits here until the run is over.
    if (!frameError.empty()) return fail(EXIT_CANNOT_WRITE, frameError);
    if (!options.screen.empty()) {
        // This comes before the tick limit test, so a run that timed out without showing the
        // picture ends here when --screen is given.
        if (!result.displayed) return fail(EXIT_BAD_DATA, "the picture was never shown, so there is no screen to write");
        if (!writeScreenPng(options.screen, shaped(options, result.displayScreen), &error, replaceOf(options)))
            return fail(EXIT_CANNOT_WRITE, error);
    }
    if (!options.finalScreen.empty()) {
        if (!result.finalScreen.graphics)
            return fail(EXIT_BAD_DATA, "the screen is in text mode at the exit; nothing written to " + options.finalScreen);
        if (!writeScreenPng(options.finalScreen, shaped(options, result.finalScreen), &error, replaceOf(options)))
            return fail(EXIT_CANNOT_WRITE, error);
    }
    // Written before the tick limit is reported, so a run that was stopped can still leave its
    // JSON, with timedOut set.
    if (!options.json.empty() && !writeJson(options, result, &error)) return fail(EXIT_CANNOT_WRITE, error);
    if (result.timedOut) return fail(EXIT_TICK_LIMIT, "stopped after " + std::to_string(options.tickLimit) + " simulated ticks");
    // Without output options the summary line has already given this reason. It goes to standard
    // error to leave standard output to the outputs.
    if (anyOutput && !chosen.empty()) {
        fprintf(stderr, "picexe show: shown on the %s card, %s\n", options.card.c_str(), chosen.c_str());
    }
    // Comes after the tool's own errors and the tick limit, which keep their statuses, but before
    // the viewer's codes 1 and 2 are turned into EXIT_BAD_DATA.
    if (options.exitCode) return result.exitCode;
    // The viewer said it cannot show the picture here ("No graphics card
    // available", exit code 1, or "Inappropriate video card.", 2): the
    // picture was never on screen, which is no success.
    if (!result.displayed && (result.exitCode == 1 || result.exitCode == 2)) {
        return fail(EXIT_BAD_DATA, "the viewer cannot show the picture on the " + options.card + " card (exit code " +
                                       std::to_string(result.exitCode) + ")");
    }
    // The run went to its end, whatever key ended it: done.
    return EXIT_DONE;
}

}  // namespace

void addShowCommand(CLI::App& app) {
    // Shared with the callback below, since CLI11 writes the fields and runs the callback after
    // this function has returned.
    auto options = std::make_shared<ShowOptions>();
    CLI::App* command = app.add_subcommand("show", "Run a self-executing picture on the model PC");
    command->footer(
        "Without --card the picture goes on the card it was made for: 1 bit on the CGA (640x200) or Hercules "
        "(720x348), EGA colours on the EGA (640x350), 320x200 in 256 colours or 16 colours on the VGA, 640x480 in "
        "256 colours on a VESA super VGA.\n"
        "Exit status: 0 when the run went to its end, whatever key ended it, 65 when the viewer cannot show the "
        "picture on the card (the viewer's exit code is in the "
        "summary and in --json; --exit-code makes it the status: 1 no adapter, 2 inappropriate card, or the key's "
        "character code); a tool error gives 64 (bad option), 65 (not a DOS program, or it does not fit in memory; "
        "no screen to write), 66 (cannot read FILE), 73 (cannot write an output) or 75 (stopped at --ticks), with "
        "one line on standard error.");
    command->add_option("FILE", options->file, "The self-executing picture (.EXE; '-': standard input)")->required();
    command->add_option("--card", options->card,
                        "The modelled display: " + cardNames() + " (default: the one the picture was made for)");
    command->add_option("--args", options->args, "The command tail as DOS passes it, e.g. \" /W05 /FAD\"");
    command->add_option("--keys", options->keys,
                        "Keys, comma-separated: esc, enter, space, f1..f10 or one character; KEY@T presses it at "
                        "tick T, otherwise it is typed ahead. A key wait with no key left gets Enter.");
    command->add_option("--json", options->json, "Write a summary of the run as JSON to this file");
    command->add_option("-o,--screen", options->screen, "Write the screen as the wait ended to this PNG ('-': standard output)");
    command->add_option("--final", options->finalScreen, "Write the screen at the exit to this PNG (graphics only)");
    command->add_option("--frames", options->frames, "Write the screen after each DAC upload (fade step) into DIR");
    command->add_flag("--aspect", options->aspect,
                      "Write the screens as a monitor shows them: scaled to 4:3 with square pixels (at least 640x480), "
                      "for image viewers that ignore the PNG's pixel shape");
    // The check rules out zero, by which the frame callback would divide.
    command->add_option("--frames-every", options->framesEvery, "With --frames, keep every Nth frame")
        ->check(CLI::PositiveNumber);
    command->add_flag("--exit-code", options->exitCode, "Exit with the viewer's own exit code");
    command->add_flag("--force", options->force, "Replace outputs even when they are write-protected");
    command->add_option("--ticks", options->tickLimit, "Stop the run after this many simulated timer ticks")
        ->capture_default_str();
    // Refers into the shared options, not to a local object, so the flag callbacks below can still
    // use it at parse time.
    CardConfig& config = options->config;
    for (const CardKnob& knob : cardKnobs()) {
        // A knob without a number must have a flag, which is used below without a test.
        if (const CardNumberKnob* number = knob.number) {
            CLI::Option* option = command->add_option(number->option, number->field(config), number->help);
            // The default shown is the value the field holds now, before parsing.
            if (number->showDefault) option->capture_default_str();
        } else {
            const CardFlagKnob* flag = knob.flag;
            // The count is ignored: a flag given twice sets the same value again. optionSets lets
            // a flag turn its field off as well as on.
            command->add_flag(flag->option, [flag, &config](int64_t) { flag->field(config) = flag->optionSets; },
                              flag->help);
        }
    }
    // show returns its status instead of ending the program, so it is stored in commandStatus for
    // the caller.
    command->callback([options]() { commandStatus() = show(*options); });
}
