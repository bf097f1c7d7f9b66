// picexe: makes, inspects and runs self-executing pictures.
#include <stdio.h>

#include "tools/picexe/commands.h"
#include "tools/picexe/exit_codes.h"

int main(int argc, char** argv) {
    CLI::App app{"picexe: make, inspect and run self-executing DOS pictures"};
    app.require_subcommand(1);
    app.footer("Tool errors exit with 64 (bad usage), 65 (bad input data), 66 (cannot open input),\n"
               "69 (DOSBox missing), 70 (internal error), 71 (system error),\n"
               "73 (cannot write output) or 75 (run stopped at its tick limit), with one line on\n"
               "standard error. Run 'picexe COMMAND --help' for each command.");
    addShowCommand(app);
    addMakeCommand(app);
    addInfoCommand(app);
    addExtractCommand(app);
    addRestubCommand(app);
    addRunCommand(app);
    addSampleCommand(app);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        fprintf(stderr, "picexe: %s\n", e.what());
        return EXIT_USAGE;
    }
    return commandStatus();
}
