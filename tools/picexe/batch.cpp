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

#include "tools/lib/dos_file_name.h"
#include "tools/picexe/exit_codes.h"
#include "tools/picexe/messages.h"

namespace {

std::string stemOf(const std::string& input) {
    std::string name = std::filesystem::path(input).filename().string();
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
}

// A stem not yet in `used` (which holds the stems in upper case): the DOS
// way, NAME~N in 8 characters, or name-N for other files.
std::string freeStem(const std::string& stem, OutputNaming naming, const std::set<std::string>& used) {
    if (naming == OutputNaming::dosExecutable) return numberedDosStem(stem, used);
    for (int n = 2;; ++n) {
        const std::string candidate = stem + "-" + std::to_string(n);
        if (!used.count(upperAscii(candidate))) return candidate;
    }
}

}  // namespace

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
    command->add_flag("--force", options.force, "Replace an output that exists or is write-protected");
}

std::vector<BatchItem> planOutputs(const char* command, const BatchOptions& options, OutputNaming naming) {
    setVerbosity(options.quiet ? Verbosity::quiet : options.verbose ? Verbosity::verbose : Verbosity::normal);
    std::vector<BatchItem> items;
    const Replace replace = options.force ? Replace::any : Replace::writable;
    if (!options.output.empty()) {
        if (options.inputs.size() > 1) {
            failCommand(EXIT_USAGE, std::to_string(options.inputs.size()) +
                                        " inputs need -d DIR for their outputs; -o names one output");
        }
        items.push_back({options.inputs[0], options.output, replace});
        return items;
    }
    for (const std::string& input : options.inputs) {
        if (input == "-") failCommand(EXIT_USAGE, "standard input ('-') takes -o OUT for its output");
    }
    // Without -o or -d the outputs go into the current folder under names
    // picexe chose, where a file of that name is kept unless --force says
    // otherwise.
    const bool chosenFolder = !options.folder.empty();
    if (chosenFolder) {
        std::error_code failed;
        std::filesystem::create_directories(options.folder, failed);
        if (!std::filesystem::is_directory(options.folder)) {
            failCommand(EXIT_CANNOT_WRITE, "cannot make the folder " + options.folder +
                                               (failed ? ": " + failed.message() : ": something else has that name"));
        }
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
        if (used.count(upperAscii(stem))) {
            stem = freeStem(stem, naming, used);
            changed = true;
            why = "an earlier input has that name";
        }
        used.insert(upperAscii(stem));
        const std::string output = (std::filesystem::path(options.folder) / (stem + extension)).string();
        if (changed) warn(command, input + " is written as " + output + " (" + why + ")");
        items.push_back({input, output, chosenFolder || options.force ? replace : Replace::nothing});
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
    {
        ProgressScope progress(command, int(items.size()));
        // Threads that were started are joined however this scope ends.
        std::vector<std::jthread> pool;
        for (unsigned t = 1; t < threads; ++t) pool.emplace_back(worker);
        worker();
    }
    if (failures) {
        commandStatus() = items.size() == 1 ? lastStatus.load() : int(EXIT_SOME_FAILED);
        if (items.size() > 1 && verbosity() != Verbosity::quiet) {
            errorLine(command, std::to_string(failures.load()) + " of " + std::to_string(items.size()) +
                                   " files failed");
        }
    }
}
