// Programs that picexe starts (DOSBox, Xvfb, xdotool): started with their
// own environment and output file, waited for with a deadline, and never
// left running: the destructor ends a child still running (TERM, then KILL
// after a grace period), and a signal to picexe kills it first
// (tools/lib/interrupt_cleanup.h).
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "tools/lib/interrupt_cleanup.h"

// Waits `seconds` between polls of a child or of its output.
void sleepFor(double seconds);

// The first executable `program` on PATH, or "".
std::string findOnPath(const char* program);

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess() { stop(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts `argv` (argv[0] a path) with `environment` added to picexe's
    // own (NAME=value replacing NAME), standard input from /dev/null and
    // standard output and error into `outputFile` ("" for /dev/null).
    // `keepFd`, if given, is descriptor 3 in the child, and picexe's other
    // descriptors are closed there. False when it cannot be started.
    bool start(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
               const std::string& outputFile, int keepFd = -1);
    // True once it has ended (then status() holds its wait status).
    bool ended();
    // Waits until it ends or `seconds` pass; true when it ended.
    bool waitFor(double seconds);
    // Ends it if it still runs, and reaps it.
    void stop();
    int status() const { return status_; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    bool reaped_ = true;
    int status_ = 0;
    CleanupHandle cleanup_;
};

// Runs a short program to its end, at most `seconds`; its exit status, or
// -1 when it could not start, was killed or took too long.
int runToEnd(const std::vector<std::string>& argv, const std::vector<std::string>& environment, double seconds,
             const std::string& outputFile = "");
