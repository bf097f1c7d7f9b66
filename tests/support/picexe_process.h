// Running the picexe binary from a test without a shell: chosen standard
// streams, signals to send, and a deadline so that a hanging picexe fails
// the test instead of stalling it.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct PicexeRun {
    int status = -1;  // the exit status, or -1 when ended by a signal
    int signal = 0;   // the signal that ended it, if one did
    bool timedOut = false;
    std::string out;  // standard output, unless it went to stdoutFd
    std::string err;
};

class PicexeProcess {
public:
    // The picexe beside the test binary.
    static std::string binary();

    // Starts picexe with `args`. Standard input is /dev/null (or stdinFd);
    // standard output is captured, unless stdoutFd >= 0 is given to use
    // instead; the same for standard error and stderrFd. `environment`
    // entries ("NAME=value") replace or add to the test's.
    void start(const std::vector<std::string>& args, int stdoutFd = -1, int stdinFd = -1,
               const std::vector<std::string>& environment = {}, int stderrFd = -1);
    void sendSignal(int number);
    // Waits for the end, at most `seconds` (then kills it: timedOut).
    PicexeRun wait(double seconds = 60);

private:
    pid_t pid_ = -1;
    std::string outPath_, errPath_;
    bool captureOut_ = true;
    bool captureErr_ = true;
};

// The lines of a run's output (or any text), without their newlines; a
// last line without one counts too.
std::vector<std::string> linesOf(const std::string& text);

// start() and wait() in one.
PicexeRun runPicexe(const std::vector<std::string>& args, const std::vector<std::string>& environment = {},
                    double seconds = 60);
