// picexe run: runs a self-executing picture in DOSBox, in a window or, with
// --headless, on a virtual X server of its own.
//
// The picture is copied into a fresh folder that DOSBox mounts as C:, under
// an 8.3 name, with a batch file that runs it and writes its errorlevel to
// C:\EXITCODE.TXT ("IF ERRORLEVEL n" means "at least n", so the tests go
// from 255 down). Headless, the screen is taken with DOSBox's own capture
// key once it has stopped changing, and keys are typed into the window with
// xdotool; every wait has a deadline.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tools/lib/output_file.h"
#include "tools/lib/picture_card.h"
#include "tools/lib/picture_file.h"
#include "tools/lib/scratch_folder.h"
#include "tools/picexe/child_process.h"
#include "tools/picexe/commands.h"
#include "tools/picexe/exit_codes.h"
#include "tools/picexe/messages.h"
#include "tools/picexe/picture_input.h"

namespace {

struct RunOptions {
    std::string file;
    std::string machine;  // empty: the machine the picture was made for
    std::vector<std::string> args;
    bool headless = false;
    std::string keys;
    double timeout = 0;  // seconds; 0: none in a window, DEFAULT_HEADLESS_TIMEOUT headless
    std::string screenshot;
    bool exitCode = false;  // exit with the picture's exit code
    bool force = false;
};

constexpr double DEFAULT_HEADLESS_TIMEOUT = 60;

// DOSBox's machine names, and a few of our own adapter names for them.
const struct {
    const char* name;
    const char* machine;
} MACHINES[] = {
    {"hercules", "hercules"},         {"cga", "cga"},
    {"tandy", "tandy"},               {"pcjr", "pcjr"},
    {"ega", "ega"},                   {"vga", "vgaonly"},
    {"vgaonly", "vgaonly"},           {"svga_s3", "svga_s3"},
    {"svga_et3000", "svga_et3000"},   {"svga_et4000", "svga_et4000"},
    {"tseng", "svga_et4000"},         {"svga_paradise", "svga_paradise"},
    {"paradise", "svga_paradise"},    {"vesa_nolfb", "vesa_nolfb"},
    {"vesa", "vesa_nolfb"},           {"vesa_oldvbe", "vesa_oldvbe"},
};

const char* dosboxMachine(const std::string& name) {
    for (const auto& entry : MACHINES) {
        if (name == entry.name) return entry.machine;
    }
    return nullptr;
}

bool writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    return bool(out);
}

std::string batchFile(const std::string& tail) {
    std::string text = "@ECHO OFF\r\nC:\\PICTURE.EXE" + tail + "\r\n";
    for (int n = 255; n >= 0; --n) text += "IF ERRORLEVEL " + std::to_string(n) + " GOTO L" + std::to_string(n) + "\r\n";
    for (int n = 255; n >= 0; --n) {
        text += ":L" + std::to_string(n) + "\r\nECHO " + std::to_string(n) + ">C:\\EXITCODE.TXT\r\nGOTO END\r\n";
    }
    text += ":END\r\n";
    return text;
}

std::string configFile(const std::string& machine, const std::string& folder, bool headless) {
    std::string text = "[sdl]\nfullscreen=false\nautolock=false\nwaitonerror=false\n";
    // Headless: screenshots at the mode's own size, and a fixed fast pace.
    if (headless) text += "output=surface\nusescancodes=true\n";
    text += "[dosbox]\nmachine=" + machine + "\nmemsize=16\n";
    if (headless) {
        text += "captures=" + folder + "/captures\n[render]\nframeskip=0\naspect=false\nscaler=none\n"
                "[cpu]\ncore=dynamic\ncycles=fixed 300000\n";
    }
    return text +
           "[mixer]\nnosound=true\n[sblaster]\nsbtype=none\n[gus]\ngus=false\n[speaker]\npcspeaker=false\n"
           "[midi]\nmpu401=none\n[serial]\nserial1=disabled\nserial2=disabled\nserial3=disabled\nserial4=disabled\n"
           "[dos]\nkeyboardlayout=none\n"
           "[autoexec]\nmount c \"" + folder + "\"\nc:\ncall C:\\RUN.BAT\nexit\n";
}

std::string lastLine(const std::string& path) {
    std::ifstream in(path);
    std::string line, last;
    while (std::getline(in, line)) {
        if (!line.empty()) last = line;
    }
    return last;
}

// The viewer area of a picture made without the DOS build is all zero: the
// host model's placeholder, which DOS cannot run.
bool holdsPlaceholderViewer(const std::vector<uint8_t>& bytes) {
    for (size_t at = DOS_HEADER_BYTES + IMAGE_VIEWER_OFFSET; at < DOS_HEADER_BYTES + IMAGE_STACK_OFFSET; ++at) {
        if (bytes[at]) return false;
    }
    return true;
}

using Clock = std::chrono::steady_clock;

double secondsLeft(Clock::time_point deadline) {
    return std::max(0.0, std::chrono::duration<double>(deadline - Clock::now()).count());
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The xdotool key names of --keys: esc, enter, space, f1..f10 or one
// character, comma-separated.
std::vector<std::string> xKeyNames(const std::string& list) {
    std::vector<std::string> names;
    std::stringstream words(list);
    std::string word;
    while (std::getline(words, word, ',')) {
        if (word == "esc") {
            names.push_back("Escape");
        } else if (word == "enter") {
            names.push_back("Return");
        } else if (word == "space") {
            names.push_back("space");
        } else if (word.size() >= 2 && word[0] == 'f' && std::stoi("0" + word.substr(1)) >= 1 &&
                   std::stoi("0" + word.substr(1)) <= 10 && word.find_first_not_of("0123456789", 1) == std::string::npos) {
            names.push_back("F" + word.substr(1));
        } else if (word.size() == 1 && word[0] > ' ' && word[0] < 0x7F) {
            names.push_back(std::string(1, word[0]));
        } else {
            failCommand(EXIT_USAGE, "--keys: unknown key '" + word + "' (esc, enter, space, f1..f10 or one character)");
        }
    }
    return names;
}

// An X server of picexe's own: Xvfb tells its display number through a pipe.
std::string startXvfb(ChildProcess& xvfb, const std::string& xvfbPath, const std::string& log,
                      Clock::time_point deadline) {
    int ends[2];
    if (pipe(ends) != 0) failCommand(EXIT_OS_ERROR, "cannot make a pipe for Xvfb");
    const bool started = xvfb.start({xvfbPath, "-displayfd", "3", "-screen", "0", "1024x768x24",
                                     "-nolisten", "tcp", "-noreset"},
                                    {}, log, ends[1]);
    close(ends[1]);
    std::string display;
    while (started && display.find('\n') == std::string::npos) {
        pollfd ready = {ends[0], POLLIN, 0};
        if (poll(&ready, 1, int(std::min(secondsLeft(deadline), 10.0) * 1000)) <= 0) break;
        char buffer[32];
        const ssize_t n = read(ends[0], buffer, sizeof buffer);
        if (n <= 0) break;
        display.append(buffer, size_t(n));
    }
    close(ends[0]);
    if (!started || display.find('\n') == std::string::npos) {
        failCommand(EXIT_OS_ERROR, "Xvfb gave no display" + (started ? ": " + lastLine(log) : std::string()));
    }
    return ":" + display.substr(0, display.find('\n'));
}

// The DOSBox window on the headless server, and what is done through it.
class HeadlessWindow {
public:
    HeadlessWindow(std::string xdotool, std::string display, std::string captures, std::string scratch)
        : xdotool_(std::move(xdotool)), env_({"DISPLAY=" + display}), captures_(std::move(captures)),
          scratch_(std::move(scratch)) {}

    // Waits for DOSBox's window; false when DOSBox ends or time runs out first.
    bool find(ChildProcess& dosbox, Clock::time_point deadline) {
        const std::string found = scratch_ + "/window.txt";
        while (Clock::now() < deadline && !dosbox.ended()) {
            if (runToEnd({xdotool_, "search", "--pid", std::to_string(dosbox.pid())}, env_, 10, found) == 0) {
                std::stringstream ids(readText(found));
                std::string id;
                while (ids >> id) window_ = id;
                if (!window_.empty()) return true;
            }
            sleepFor(0.1);
        }
        return false;
    }

    void press(const std::string& key) {
        runToEnd({xdotool_, "windowfocus", window_}, env_, 10);
        runToEnd({xdotool_, "key", "--delay", "30", key}, env_, 10);
    }

    // A capture of the screen as a PNG (empty when none came in time). A key
    // lost on a busy machine, or a capture not yet whole, gets another try.
    std::string capture(ChildProcess& dosbox, Clock::time_point deadline) {
        for (int attempt = 0; attempt < 3 && Clock::now() < deadline && !dosbox.ended(); ++attempt) {
            const std::set<std::string> before = names();
            press("ctrl+F5");
            const auto retry = Clock::now() + std::chrono::seconds(3);
            while (Clock::now() < std::min(retry, deadline) && !dosbox.ended()) {
                for (const std::string& name : names()) {
                    if (before.count(name)) continue;
                    const std::string path = captures_ + "/" + name;
                    std::string png = readText(path);
                    if (png.size() > 24 && png.compare(png.size() - 8, 8, "IEND\xae\x42\x60\x82") == 0) {
                        unlink(path.c_str());
                        return png;
                    }
                }
                sleepFor(0.05);
            }
        }
        return {};
    }

private:
    std::set<std::string> names() const {
        std::set<std::string> found;
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(captures_, ignored)) {
            found.insert(entry.path().filename().string());
        }
        return found;
    }

    std::string xdotool_;
    std::vector<std::string> env_;
    std::string captures_;
    std::string scratch_;
    std::string window_;
};

// Width and height from a PNG's IHDR.
void pngSize(const std::string& png, uint32_t& width, uint32_t& height) {
    auto word = [&](size_t at) {
        return uint32_t(uint8_t(png[at])) << 24 | uint32_t(uint8_t(png[at + 1])) << 16 |
               uint32_t(uint8_t(png[at + 2])) << 8 | uint8_t(png[at + 3]);
    };
    width = png.size() >= 24 ? word(16) : 0;
    height = png.size() >= 24 ? word(20) : 0;
}

bool textScreen(const std::string& png) {
    uint32_t width = 0, height = 0;
    pngSize(png, width, height);
    return width == 720 && height == 400;
}

// The screen once it has stopped changing in a graphics mode: two captures
// in a row alike and not of DOSBox's 720x400 text screen. When time runs
// out first, the last graphics screen taken (a fade under way, say); empty
// when there was none or DOSBox ended.
std::string settledScreen(HeadlessWindow& window, ChildProcess& dosbox, Clock::time_point deadline) {
    std::string previous, lastGraphics;
    while (Clock::now() < deadline && !dosbox.ended()) {
        std::string shot = window.capture(dosbox, deadline);
        if (!shot.empty() && !textScreen(shot)) {
            if (shot == previous) return shot;
            lastGraphics = shot;
        }
        previous = std::move(shot);
        sleepFor(0.3);
    }
    return dosbox.ended() ? std::string() : lastGraphics;
}

void run(const RunOptions& options) {
    const char* machine = options.machine.empty() ? "" : dosboxMachine(options.machine);
    if (!machine) {
        std::string names;
        for (const auto& entry : MACHINES) names += std::string(names.empty() ? "" : ", ") + entry.name;
        failCommand(EXIT_USAGE, "--machine takes one of " + names);
    }
    std::string tail;
    for (const std::string& arg : options.args) tail += " " + arg;
    if (tail.size() > 126) failCommand(EXIT_USAGE, "the DOS command tail takes at most 126 characters");
    if (tail.find_first_of("\r\n|<>") != std::string::npos) {
        failCommand(EXIT_USAGE, "the arguments may not hold line breaks or the characters | < >");
    }
    const std::vector<std::string> keys = xKeyNames(options.keys);
    if (options.timeout < 0) failCommand(EXIT_USAGE, "--timeout takes a number of seconds");
    const double timeout = options.timeout > 0 ? options.timeout : options.headless ? DEFAULT_HEADLESS_TIMEOUT : 0;

    std::vector<uint8_t> bytes;
    PictureFile picture;
    readPictureOrFail(options.file, bytes, picture);
    std::string chosen;  // why the machine is the one it is, without --machine
    if (options.machine.empty()) {
        machine = cardForPicture(picture.header, picture.palette).machine;  // DOSBox's own name
        chosen = " on DOSBox's " + std::string(machine) + " machine, the one " + pictureDescription(picture.header) +
                 " is made for (--machine chooses another)";
    }
    if (holdsPlaceholderViewer(bytes)) {
        failCommand(EXIT_BAD_DATA, options.file + " holds the placeholder viewer of a picexe built without the DOS "
                                                  "viewer; DOS cannot run it ('picexe restub' puts a real one in)");
    }
    const std::string dosbox = findOnPath("dosbox");
    if (dosbox.empty()) {
        failCommand(EXIT_UNAVAILABLE, "dosbox is not installed (no 'dosbox' on PATH); 'picexe show' runs the picture "
                                      "on the model PC instead");
    }
    std::string xvfbPath, xdotool;
    if (options.headless) {
        xvfbPath = findOnPath("Xvfb");
        xdotool = findOnPath("xdotool");
        if (xvfbPath.empty() || xdotool.empty()) {
            failCommand(EXIT_UNAVAILABLE, std::string("--headless needs ") + (xvfbPath.empty() ? "Xvfb" : "xdotool") +
                                              ", which is not on PATH (Debian packages xvfb and xdotool)");
        }
    } else {
        auto set = [](const char* name) { return getenv(name) && *getenv(name); };
        if (!set("DISPLAY") && !set("WAYLAND_DISPLAY") && !set("SDL_VIDEODRIVER")) {
            failCommand(EXIT_UNAVAILABLE, "no display for the DOSBox window (DISPLAY is not set); --headless runs "
                                          "DOSBox without one");
        }
    }
    OutputFile screenshot;
    std::string error;
    if (!options.screenshot.empty() &&
        !screenshot.open(options.screenshot, &error, options.force ? Replace::any : Replace::writable)) {
        failCommand(EXIT_CANNOT_WRITE, error);
    }

    ScratchFolder scratch("picexe-run-");
    if (scratch.path().empty()) failCommand(EXIT_OS_ERROR, "cannot make a temporary folder");
    const std::string exe = scratch.file("PICTURE.EXE");
    const std::string config = scratch.file("dosbox.conf");
    const std::string log = scratch.file("dosbox.log");
    if (!writeText(exe, std::string(bytes.begin(), bytes.end())) || !writeText(scratch.file("RUN.BAT"), batchFile(tail)) ||
        !writeText(config, configFile(machine, scratch.path(), options.headless))) {
        failCommand(EXIT_OS_ERROR, "cannot write into " + scratch.path());
    }

    const auto start = Clock::now();
    const auto deadline = timeout > 0 ? start + std::chrono::duration_cast<Clock::duration>(
                                                    std::chrono::duration<double>(timeout))
                                      : Clock::time_point::max();
    ChildProcess xvfb;
    std::vector<std::string> environment;
    std::string display;
    if (options.headless) {
        mkdir(scratch.file("captures").c_str(), 0755);
        mkdir(scratch.file("home").c_str(), 0755);
        display = startXvfb(xvfb, xvfbPath, scratch.file("xvfb.log"), deadline);
        // A HOME of its own: DOSBox writes its settings file there.
        environment = {"DISPLAY=" + display, "HOME=" + scratch.file("home"), "SDL_VIDEODRIVER=x11",
                       "SDL_AUDIODRIVER=dummy"};
    }
    ChildProcess box;
    if (!box.start({dosbox, "-conf", config}, environment, log)) failCommand(EXIT_OS_ERROR, "cannot start " + dosbox);
    detail("run", "DOSBox started" + (display.empty() ? std::string() : " on display " + display));

    bool timedOut = false;
    std::string screen;
    std::optional<HeadlessWindow> window;
    if (options.headless) {
        window.emplace(xdotool, display, scratch.file("captures"), scratch.path());
        if (!window->find(box, deadline)) window.reset();
    }
    if (window) {
        if (!options.screenshot.empty() || !keys.empty()) screen = settledScreen(*window, box, deadline);
        for (const std::string& key : keys) {
            if (box.ended()) break;
            window->press(key);
            sleepFor(0.3);
        }
        // A key wait with no key left gets Enter, as in picexe show.
        while (!box.ended() && Clock::now() < deadline) {
            if (box.waitFor(std::min(1.0, secondsLeft(deadline)))) break;
            if (Clock::now() < deadline) window->press("Return");
        }
    }
    if (!box.waitFor(timeout > 0 ? secondsLeft(deadline) : 1e9)) {
        timedOut = true;
        // The screen as the timeout finds it, when none was taken before: a
        // picture on screen is written all the same.
        if (window && !options.screenshot.empty() && screen.empty()) {
            std::string shot = window->capture(box, Clock::now() + std::chrono::seconds(5));
            if (!textScreen(shot)) screen = std::move(shot);
        }
        box.stop();
    }
    xvfb.stop();
    const int status = box.status();

    std::ifstream codeFile(scratch.file("EXITCODE.TXT"));
    int code = -1;
    const bool haveCode = bool(codeFile >> code) && code >= 0 && code <= 255;
    if (timedOut) {
        char seconds[32];
        snprintf(seconds, sizeof seconds, "%g", timeout);
        std::string message = std::string("stopped DOSBox after ") + seconds + " s (--timeout)";
        if (!options.screenshot.empty()) {
            if (screen.empty()) {
                message += "; no graphics screen to write to " + options.screenshot;
            } else if (!screenshot.commit(std::vector<uint8_t>(screen.begin(), screen.end()), &error)) {
                message += "; " + error;
            } else {
                message += "; the screen is in " + options.screenshot;
            }
        }
        failCommand(EXIT_TICK_LIMIT, message);
    }
    if (!haveCode) {
        std::string why = WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "DOSBox ended before the picture did"
                                                                        : "dosbox failed: " + lastLine(log);
        failCommand(EXIT_OS_ERROR, why + "; no exit code");
    }
    if (!options.screenshot.empty()) {
        if (screen.empty()) {
            failCommand(EXIT_BAD_DATA, "the picture ended with exit code " + std::to_string(code) +
                                           " before a graphics screen settled; nothing written to " + options.screenshot);
        }
        if (!screenshot.commit(std::vector<uint8_t>(screen.begin(), screen.end()), &error)) {
            failCommand(EXIT_CANNOT_WRITE, error);
        }
    }
    // Exit codes 1 and 2 are the viewer's own refusals ("No graphics card
    // available", "Inappropriate video card."): no key typed here gives them.
    if (!options.exitCode && (code == 1 || code == 2)) {
        failCommand(EXIT_BAD_DATA, "the viewer cannot show the picture" + chosen + " (exit code " + std::to_string(code) + ")");
    }
    fprintf(stderr, "picexe run: the picture ended with exit code %d%s\n", code, chosen.c_str());
    commandStatus() = options.exitCode ? code : EXIT_DONE;
}

}  // namespace

void addRunCommand(CLI::App& app) {
    auto options = std::make_shared<RunOptions>();
    CLI::App* command = app.add_subcommand("run", "Run a self-executing picture in DOSBox");
    command->footer(std::string(
        "Opens a DOSBox window on the chosen machine and runs FILE there with ARGS as its command tail (put them "
        "after --, e.g. picexe run PIC.EXE -- /W05 /FAD). With --headless DOSBox runs on an X server of its own "
        "(Xvfb) with no window to see: the screen is taken once it stops changing, --keys are typed then, and a key "
        "wait with no key left gets Enter; the run ends at --timeout (60 s headless by default), and --screenshot "
        "then takes the screen as it is.\n"
        "Without --machine the picture runs on the machine it was made for (cga, hercules, ega, vgaonly, or svga_s3 "
        "for 640x480 in 256 colours).\n"
        "Exit status: 0 when the picture ran to its end, whatever key ended it, 65 when the viewer cannot show it "
        "(its exit code is on standard error; "
        "--exit-code makes it the status: 1 no adapter, 2 inappropriate card, or the key's character code). A tool "
        "error gives one line on standard error and 64 usage, 65 not a runnable picture or no screen to take, 66 "
        "cannot open FILE, 69 dosbox (or Xvfb, xdotool) not on PATH or no display, 71 DOSBox failed or ended without "
        "the exit code, 73 cannot write the screenshot, 75 stopped at --timeout."));
    command->add_option("FILE", options->file, "The self-executing picture (.EXE)")->required();
    command
        ->add_option("--machine", options->machine,
                     "DOSBox machine: hercules, cga, ega, vga (vgaonly), svga_s3, svga_et4000 (tseng), svga_paradise "
                     "(paradise), vesa_nolfb (vesa), vesa_oldvbe, svga_et3000, tandy, pcjr (default: the one the "
                     "picture was made for)");
    CLI::Option* headless =
        command->add_flag("--headless", options->headless, "Run DOSBox without a window, on a virtual X server");
    command->add_option("--keys", options->keys, "Headless: keys to type, comma-separated: esc, enter, space, f1..f10 "
                                                 "or one character")
        ->needs(headless);
    command->add_option("--timeout", options->timeout, "Stop DOSBox after this many seconds (headless default 60)");
    command->add_option("--screenshot", options->screenshot,
                        "Headless: write the settled screen to this PNG (at --timeout, the screen then)")
        ->needs(headless);
    command->add_flag("--exit-code", options->exitCode, "Exit with the picture's own exit code");
    command->add_flag("--force", options->force, "Replace the screenshot even when it is write-protected");
    command->add_option("ARGS", options->args, "The picture's switches, e.g. /W05 /FAD");
    command->callback([options]() { runCommand("run", [&] { run(*options); }); });
}
