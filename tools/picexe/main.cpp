// picexe: makes, inspects and runs self-executing pictures.
#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tools/picexe/commands.h"
#include "tools/lib/interrupt_cleanup.h"
#include "tools/picexe/exit_codes.h"
#include "tools/picexe/help_format.h"
#include "tools/picexe/messages.h"
#include "tools/picexe/version.h"

namespace {

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// One line that names what was wrong, "picexe: ..." before a command and
// "picexe COMMAND: ..." inside one.
int usageError(CLI::App& app, const CLI::ParseError& error, int argc, char** argv) {
    std::vector<std::string> names;
    for (CLI::App* command : app.get_subcommands({})) names.push_back(command->get_name());
    std::string known;
    for (const std::string& name : names) known += (known.empty() ? "" : ", ") + name;
    const std::string first = argc > 1 ? argv[1] : "";
    const bool isCommand = std::find(names.begin(), names.end(), first) != names.end();
    std::string where = "picexe";
    std::string message = error.what();
    if (argc < 2) {
        message = "no command given; the commands are " + known + " (picexe --help tells more)";
    } else if (!isCommand && !startsWith(first, "-")) {
        message = "unknown command '" + first + "'; the commands are " + known;
    } else if (!isCommand) {
        message = "unknown option '" + first + "' (picexe --help lists the options)";
    } else {
        where += " " + first;
        // CLI11 says "The following argument(s) was/were not expected: A B".
        if (startsWith(message, "The following argument")) {
            const size_t colon = message.find(": ");
            const std::string extra = colon == std::string::npos ? "" : message.substr(colon + 2);
            const std::string word = extra.substr(0, extra.find(' '));
            message = startsWith(word, "-") ? "unknown option '" + word + "'" : "unexpected argument '" + word + "'";
            message += " (picexe " + first + " --help lists the options)";
        }
    }
    fprintf(stderr, "%s: %s\n", where.c_str(), message.c_str());
    return EXIT_USAGE;
}

}  // namespace

int main(int argc, char** argv) {
    installInterruptCleanup();
    endLineOnInterrupt(&barLineOpen());
    CLI::App app{"picexe: make, inspect and run self-executing DOS pictures", "picexe"};
    app.formatter(std::make_shared<WrappingFormatter>());  // before the commands, which take it on
    app.require_subcommand(1);
    app.set_version_flag("--version", "picexe " PICEXE_VERSION);
    // One line a paragraph: the help breaks them within 80 columns.
    app.footer(std::string("Exit status: 0 done, 1 some of several inputs failed, 64 bad usage, 65 bad input data, "
                           "66 cannot open input, 69 a needed program or part of picexe is missing "
                           "(DOSBox, Xvfb, picexe-images.so), 70 internal error, "
                           "71 system error, 73 cannot write output, 75 run stopped at its tick or time limit, with "
                           "one line on standard error. show and run exit 0 when the picture ran to its end (65 when the viewer "
                           "cannot show it), "
                           "whatever key ended it; their --exit-code makes the picture's own exit code the status.\n"
                           "picexe stays within 512 MB of memory for any picture (picexe make --help tells how).\n"
                           "Run 'picexe COMMAND --help' for each command."));
    addShowCommand(app);
    addMakeCommand(app);
    addInfoCommand(app);
    addExtractCommand(app);
    addRestubCommand(app);
    addRunCommand(app);
    addSampleCommand(app);
    for (CLI::App* command : app.get_subcommands({})) command->set_version_flag("--version", "picexe " PICEXE_VERSION);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        return usageError(app, e, argc, argv);
    }
    return commandStatus();
}
