// Several inputs: output names, worker threads, one status for the lot.
#include "tools/picexe/batch.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include "tools/picexe/exit_codes.h"
#include "tools/picexe/messages.h"

namespace {

bool dosCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

// DOS opens these devices whatever the extension: CON.EXE is the console.
bool deviceName(const std::string& name) {
    static const char* const DEVICES[] = {"CON", "PRN", "AUX", "NUL", "CLOCK$"};
    for (const char* device : DEVICES) {
        if (name == device) return true;
    }
    return name.size() == 4 && (name.compare(0, 3, "COM") == 0 || name.compare(0, 3, "LPT") == 0) &&
           name[3] >= '1' && name[3] <= '9';
}

std::string stemOf(const std::string& input) {
    std::string name = std::filesystem::path(input).filename().string();
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
}

std::string upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    }
    return text;
}

// A stem not yet in `used` (which holds the stems in upper case): the DOS
// way, NAME~N in 8 characters, or name-N for other files.
std::string freeStem(const std::string& stem, OutputNaming naming, const std::set<std::string>& used) {
    for (int n = 2;; ++n) {
        std::string candidate;
        if (naming == OutputNaming::dosExecutable) {
            const std::string suffix = "~" + std::to_string(n);
            candidate = stem.substr(0, 8 - suffix.size()) + suffix;
        } else {
            candidate = stem + "-" + std::to_string(n);
        }
        if (!used.count(upper(candidate))) return candidate;
    }
}

}  // namespace

std::string dosFileStem(const std::string& stem, bool& changed, std::string* why) {
    const std::string upperStem = upper(stem);
    std::string name;
    for (char c : upperStem) {
        if (name.size() == 8) break;
        name += dosCharacter(c) ? c : '_';
    }
    if (name.empty()) name = "PICTURE";
    std::string reason = upperStem.size() > 8 ? "a DOS name has at most 8 characters" : "";
    if (name.compare(0, 8, upperStem, 0, 8) != 0) {
        reason = "a DOS name takes only A-Z, 0-9 and !#$%&'()-@^_`{}~" + std::string(reason.empty() ? "" : ", at most 8");
    }
    if (deviceName(name)) {
        reason = name + " is a DOS device";
        name += '_';
    }
    changed = name != upperStem;
    if (why) *why = reason;
    return name;
}

void addBatchOptions(CLI::App* command, BatchOptions& options, const std::string& inputHelp,
                     const std::string& outputHelp) {
    command->add_option("FILES", options.inputs, inputHelp)->required();
    CLI::Option* output = command->add_option("-o,--output", options.output, outputHelp + " ('-': standard output)");
    command->add_option("-d,--directory", options.folder,
                        "Write one output for each input into DIR, named after the input (made if missing)")
        ->excludes(output);
    command->add_option("-j,--jobs", options.jobs, "Work on N files at once (default: one a processor)")
        ->check(CLI::Range(1u, 64u));
    CLI::Option* quiet = command->add_flag("-q,--quiet", options.quiet, "Print errors only: no progress, no summaries");
    command->add_flag("-v,--verbose", options.verbose, "Tell each step and each file's time")->excludes(quiet);
}

std::vector<BatchItem> planOutputs(const char* command, const BatchOptions& options, OutputNaming naming) {
    setVerbosity(options.quiet ? Verbosity::quiet : options.verbose ? Verbosity::verbose : Verbosity::normal);
    std::vector<BatchItem> items;
    if (options.folder.empty()) {
        if (options.output.empty()) failCommand(EXIT_USAGE, "no output named: -o OUT for one input, or -d DIR");
        if (options.inputs.size() > 1) {
            failCommand(EXIT_USAGE, std::to_string(options.inputs.size()) +
                                        " inputs need -d DIR for their outputs; -o names one output");
        }
        items.push_back({options.inputs[0], options.output});
        return items;
    }
    for (const std::string& input : options.inputs) {
        if (input == "-") failCommand(EXIT_USAGE, "standard input ('-') takes -o OUT, not -d");
    }
    std::error_code failed;
    std::filesystem::create_directories(options.folder, failed);
    if (!std::filesystem::is_directory(options.folder)) {
        failCommand(EXIT_CANNOT_WRITE, "cannot make the folder " + options.folder +
                                           (failed ? ": " + failed.message() : ": something else has that name"));
    }
    std::set<std::string> used;
    const std::string extension = naming == OutputNaming::dosExecutable ? ".EXE" : ".png";
    for (const std::string& input : options.inputs) {
        bool changed = false;
        std::string why;
        std::string stem = stemOf(input);
        if (naming == OutputNaming::dosExecutable) stem = dosFileStem(stem, changed, &why);
        // Names are compared without case: DOS and many disks do not tell
        // PIC.png from pic.png.
        if (used.count(upper(stem))) {
            stem = freeStem(stem, naming, used);
            changed = true;
            why = "an earlier input has that name";
        }
        used.insert(upper(stem));
        const std::string output = (std::filesystem::path(options.folder) / (stem + extension)).string();
        if (changed) warn(command, input + " is written as " + output + " (" + why + ")");
        items.push_back({input, output});
    }
    return items;
}

void runBatch(const char* command, const BatchOptions& options, const std::vector<BatchItem>& items,
              const std::function<void(const BatchItem&)>& work) {
    commandStatus() = EXIT_DONE;
    if (items.size() == 1 && options.folder.empty()) {
        int status = EXIT_DONE;
        std::string message;
        if (!attempt([&] { work(items[0]); }, status, message)) {
            errorLine(command, message);
            commandStatus() = status;
        }
        return;
    }
    const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
    const unsigned threads = std::min<unsigned>(options.jobs ? options.jobs : processors, unsigned(items.size()));
    detail(command, std::to_string(items.size()) + " files on " + std::to_string(threads) + " thread" +
                        (threads == 1 ? "" : "s"));
    std::atomic<size_t> next{0};
    std::atomic<int> failures{0};
    std::atomic<int> lastStatus{EXIT_DONE};
    startProgress(command, int(items.size()));
    auto worker = [&] {
        for (size_t i; (i = next++) < items.size();) {
            const BatchItem& item = items[i];
            const auto start = std::chrono::steady_clock::now();
            int status = EXIT_DONE;
            std::string message;
            const bool done = attempt([&] { work(item); }, status, message);
            if (!done) {
                ++failures;
                lastStatus = status;
                if (message.find(item.input) == std::string::npos) message = item.input + ": " + message;
                errorLine(command, message);
            } else {
                char seconds[32];
                snprintf(seconds, sizeof seconds, "%.2f s",
                         std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
                detail(command, item.input + " -> " + item.output + " in " + seconds);
            }
            fileFinished(!done);
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(worker);
    worker();
    for (std::thread& thread : pool) thread.join();
    endProgress();
    if (failures) {
        commandStatus() = items.size() == 1 ? lastStatus.load() : int(EXIT_SOME_FAILED);
        if (items.size() > 1 && verbosity() != Verbosity::quiet) {
            errorLine(command, std::to_string(failures.load()) + " of " + std::to_string(items.size()) +
                                   " files failed");
        }
    }
}
