// Exit statuses of picexe and the way a command reports a failure.
//
// The numbers follow the BSD sysexits convention, so that scripts can tell a
// mistake on the command line from a bad input file or a full disk:
//
//   0   done
//   1   several input files were given and some of them failed (each
//       failure has its own line)
//   64  usage: a bad option or option value, a missing argument
//   65  bad input data: an unreadable or corrupt PNG or picture file, or a
//       picture that the viewer cannot show (too large for DOS memory, lines
//       too long, sides beyond the header's 16-bit fields)
//   66  cannot open an input file
//   69  a program picexe needs is not installed (dosbox, for `run`), or
//       picexe's own picture loading (picexe-images.so) is missing or
//       broken: a fault of the installation, never of the user's file
//   70  internal error
//   71  the system failed: out of memory, a program could not be started
//   73  cannot write the output file
//   75  `show` stopped the run at its tick limit, `run` at its --timeout
//
// `show` and `run` exit 0 when the picture ran to its end, whatever key
// ended it; with --exit-code they exit with the picture's own exit code.
//
// A failing command writes one line, "picexe <command>: <what went wrong>",
// to standard error and leaves no output file behind.
#pragma once

#include <stdio.h>

#include <exception>
#include <new>
#include <string>
#include <utility>

#include "tools/picexe/commands.h"
#include "tools/picexe/messages.h"

enum : int {
    EXIT_DONE = 0,
    EXIT_SOME_FAILED = 1,
    EXIT_USAGE = 64,
    EXIT_BAD_DATA = 65,
    EXIT_NO_INPUT = 66,
    EXIT_UNAVAILABLE = 69,
    EXIT_INTERNAL = 70,
    EXIT_OS_ERROR = 71,
    EXIT_CANNOT_WRITE = 73,
    EXIT_TICK_LIMIT = 75,
};

// The list above in the form each command's --help shows it.
inline constexpr const char* EXIT_STATUS_HELP =
    "Exit status: 0 done; 1 some of several inputs failed (each has its line); 64 usage error; "
    "65 bad input data or a picture the viewer cannot show; 66 cannot open input; 69 a needed "
    "program or part of picexe is missing; 70 internal error; 71 system error (out of memory); 73 cannot write "
    "output. The line on standard error says which.";

// Thrown by a command body to end the command with `status` after writing
// `message`.
struct CommandFailure {
    int status;
    std::string message;
};

[[noreturn]] inline void failCommand(int status, std::string message) {
    throw CommandFailure{status, std::move(message)};
}

// Runs `body`; a failure is turned into its status and message. True when
// the body finished.
template <class Body>
bool attempt(Body&& body, int& status, std::string& message) {
    try {
        body();
        return true;
    } catch (const CommandFailure& failure) {
        status = failure.status;
        message = failure.message;
    } catch (const std::bad_alloc&) {
        status = EXIT_OS_ERROR;
        message = "out of memory";
    } catch (const std::exception& error) {
        status = EXIT_INTERNAL;
        message = std::string("internal error: ") + error.what();
    }
    return false;
}

// Runs one command's body: a failure becomes one line on standard error and
// the status that main() returns (commandStatus()).
template <class Body>
void runCommand(const char* name, Body&& body) {
    int status = EXIT_DONE;
    std::string message;
    commandStatus() = EXIT_DONE;  // the body may set the status itself
    if (attempt(body, status, message)) return;
    errorLine(name, message);
    commandStatus() = status;
}
