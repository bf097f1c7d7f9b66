// Commands that take several input files (make, extract): where each output
// goes, the worker threads, the progress bar and the exit status.
//
// The work of one file touches only host code (the picture loader, the
// colour quantiser, the coder, the PNG writer), never the PC model, whose
// running state is global to the process; so the files are spread over
// threads of one process.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "tools/lib/output_file.h"

struct BatchOptions {
    std::vector<std::string> inputs;
    std::string output;  // -o: one input
    std::string folder;  // -d: any number of inputs
    unsigned jobs = 0;   // 0: one a processor
    bool quiet = false;
    bool verbose = false;
    bool force = false;  // replace write-protected outputs, and existing ones under a chosen name
};

// The options -o, -d, -j, -q, -v and --force and the positional inputs.
void addBatchOptions(CLI::App* command, BatchOptions& options, const std::string& inputHelp,
                     const std::string& outputHelp);

struct BatchItem {
    std::string input;
    std::string output;
    Replace replace = Replace::writable;  // how output may be replaced
};

enum class OutputNaming {
    dosExecutable,  // NAME.EXE, NAME made a DOS 8.3 name
    png,            // the input's own name with .png
};

// Checks -o and -d against the inputs, makes the -d folder, and names each
// input's output (without -o and -d in the current folder, where an
// existing file is kept unless --force); two inputs never get one output. Names that had to change
// get a warning. Usage errors end the command.
std::vector<BatchItem> planOutputs(const char* command, const BatchOptions& options, OutputNaming naming);

// Runs `work` for each item on up to --jobs threads. A failing item gets its
// error line and the others go on. commandStatus() becomes 0 when all were
// done; with one input its own failure status; with several
// EXIT_SOME_FAILED.
void runBatch(const char* command, const BatchOptions& options, const std::vector<BatchItem>& items,
              const std::function<void(const BatchItem&)>& work);
