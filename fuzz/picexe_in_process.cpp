// The picexe commands inside the calling process, from the picexe_commands
// library, on a CLI::App of their own.
#include "fuzz/picexe_in_process.h"

#include <CLI/CLI.hpp>

#include "picture/layout.h"
#include "tools/picexe/commands.h"
#include "tools/picexe/exit_codes.h"

// The viewer that `make` writes into its pictures: a DOS header and a zero
// load image, which picexe takes as a built-in viewer and so writes no
// warning for every picture made.
extern const uint8_t EMBEDDED_VIEWER[DOS_HEADER_BYTES + IMAGE_DATA_OFFSET] = {'M', 'Z', 0, 0, 0, 0, 0, 0, 0x20};
extern const size_t EMBEDDED_VIEWER_BYTES = DOS_HEADER_BYTES + IMAGE_DATA_OFFSET;

int runPicexeInProcess(const std::vector<std::string>& args) {
    CLI::App app{"picexe"};
    app.require_subcommand(1);
    addInfoCommand(app);
    addExtractCommand(app);
    addMakeCommand(app);
    std::vector<std::string> words{"picexe"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    commandStatus() = EXIT_INTERNAL;
    try {
        app.parse(int(argv.size()), argv.data());
    } catch (const CLI::ParseError&) {
        return EXIT_USAGE;
    }
    return commandStatus();
}
