// picexe run: runs a self-executing picture in DOSBox, in a window.
//
// The picture is copied into a fresh folder that DOSBox mounts as C:, under
// an 8.3 name, with a batch file that runs it and writes its errorlevel to
// C:\EXITCODE.TXT ("IF ERRORLEVEL n" means "at least n", so the tests go
// from 255 down).
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tools/lib/interrupt_cleanup.h"
#include "tools/lib/picture_file.h"
#include "tools/picexe/commands.h"
#include "tools/picexe/exit_codes.h"
#include "tools/picexe/picture_input.h"

extern char** environ;

namespace {

struct RunOptions {
    std::string file;
    std::string machine = "svga_s3";
    std::vector<std::string> args;
};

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

std::string findOnPath(const char* program) {
    const char* path = getenv("PATH");
    std::stringstream folders(path ? path : "");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        if (folder.empty()) folder = ".";
        std::string candidate = folder + "/" + program;
        struct stat status;
        if (stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode) && access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return {};
}

// A folder that removes itself and everything in it on every way out: the
// end of the command, a failure, or a signal.
class ScratchFolder {
public:
    ScratchFolder() {
        const char* base = getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/picexe-run-XXXXXX";
        if (mkdtemp(pattern.data())) {
            path_ = pattern;
            cleanup_ = removeTreeOnInterrupt(path_);
        }
    }
    ~ScratchFolder() {
        if (!path_.empty()) removeTree(path_);
    }
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
    CleanupHandle cleanup_;
};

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

std::string configFile(const std::string& machine, const std::string& folder) {
    return "[sdl]\nfullscreen=false\nautolock=false\nwaitonerror=false\n"
           "[dosbox]\nmachine=" + machine + "\nmemsize=16\n"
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

void run(const RunOptions& options) {
    const char* machine = dosboxMachine(options.machine);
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

    std::vector<uint8_t> bytes;
    PictureFile picture;
    readPictureOrFail(options.file, bytes, picture);
    if (holdsPlaceholderViewer(bytes)) {
        failCommand(EXIT_BAD_DATA, options.file + " holds the placeholder viewer of a picexe built without the DOS "
                                                  "viewer; DOS cannot run it ('picexe restub' puts a real one in)");
    }
    const std::string dosbox = findOnPath("dosbox");
    if (dosbox.empty()) {
        failCommand(EXIT_UNAVAILABLE, "dosbox is not installed (no 'dosbox' on PATH); 'picexe show' runs the picture "
                                      "on the model PC instead");
    }

    ScratchFolder scratch;
    if (scratch.path().empty()) failCommand(EXIT_OS_ERROR, "cannot make a temporary folder");
    const std::string exe = scratch.file("PICTURE.EXE");
    const std::string batch = scratch.file("RUN.BAT");
    const std::string config = scratch.file("dosbox.conf");
    const std::string log = scratch.file("dosbox.log");
    const std::string exitCodeFile = scratch.file("EXITCODE.TXT");
    if (!writeText(exe, std::string(bytes.begin(), bytes.end())) || !writeText(batch, batchFile(tail)) ||
        !writeText(config, configFile(machine, scratch.path()))) {
        failCommand(EXIT_OS_ERROR, "cannot write into " + scratch.path());
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<std::string> words = {dosbox, "-conf", config};
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, dosbox.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) failCommand(EXIT_OS_ERROR, "cannot start " + dosbox);
    const CleanupHandle killOnSignal = killOnInterrupt(child);
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) failCommand(EXIT_OS_ERROR, "lost the dosbox process");
    }
    std::ifstream codeFile(exitCodeFile);
    int code = -1;
    if (!(codeFile >> code) || code < 0 || code > 255) {
        std::string why = WIFEXITED(status) && WEXITSTATUS(status) == 0
                              ? "DOSBox ended before the picture did"
                              : "dosbox failed: " + lastLine(log);
        failCommand(EXIT_OS_ERROR, why + "; no exit code");
    }
    fprintf(stderr, "picexe run: the picture ended with exit code %d\n", code);
    commandStatus() = code;
}

}  // namespace

void addRunCommand(CLI::App& app) {
    auto options = std::make_shared<RunOptions>();
    CLI::App* command = app.add_subcommand("run", "Run a self-executing picture in DOSBox");
    command->footer(std::string("Opens a DOSBox window on the chosen machine and runs FILE there with ARGS as its\n"
                                "command tail (put them after --, e.g. picexe run PIC.EXE -- /W05 /FAD).\n"
                                "Exit status: the picture's own exit code (0, 1 no adapter, 2 inappropriate card, or\n"
                                "the key's character code). A tool error gives one line on standard error and 64\n"
                                "usage, 65 not a runnable picture, 66 cannot open FILE, 69 dosbox not on PATH, 71 DOSBox\n"
                                "failed or ended without the exit code.") );
    command->add_option("FILE", options->file, "The self-executing picture (.EXE)")->required();
    command
        ->add_option("--machine", options->machine,
                     "DOSBox machine: hercules, cga, ega, vga (vgaonly), svga_s3, svga_et4000 (tseng), svga_paradise "
                     "(paradise), vesa_nolfb (vesa), vesa_oldvbe, svga_et3000, tandy, pcjr")
        ->capture_default_str();
    command->add_option("ARGS", options->args, "The picture's switches, e.g. /W05 /FAD");
    command->callback([options]() { runCommand("run", [&] { run(*options); }); });
}
