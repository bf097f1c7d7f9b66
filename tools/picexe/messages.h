// What picexe tells on its standard streams, from any thread: result lines,
// warnings, details for -v, error lines, and the progress bar of a command
// that works through several files. Every line is written whole, and the
// bar is taken off the terminal line before a message and drawn again after.
#pragma once

#include <stdio.h>

#include <atomic>
#include <string>

enum class Verbosity { quiet, normal, verbose };

// Set once by the command from -q and -v, before any work.
void setVerbosity(Verbosity level);
Verbosity verbosity();

// "picexe COMMAND: warning: TEXT" on standard error; nothing with -q.
void warn(const char* command, const std::string& text);
// "picexe COMMAND: TEXT" on standard error, only with -v.
void detail(const char* command, const std::string& text);
// "picexe COMMAND: TEXT" on standard error; nothing with -q.
void notice(const char* command, const std::string& text);
// "picexe COMMAND: TEXT" on standard error, always.
void errorLine(const char* command, const std::string& text);
// One result line (a newline is added) on `stream`; nothing with -q.
void result(FILE* stream, const std::string& line);

// The progress bar on standard error, drawn only when it is a terminal and
// not with -q: files done of all, failures, time left. Its last drawing
// ends with a newline, also when an interrupt ends picexe.
void startProgress(const char* command, int files);
void fileFinished(bool failed);
void endProgress();

// True while the bar is on the terminal and its line not ended: the
// interrupt handler ends it (main() hands it over).
const std::atomic<bool>& barLineOpen();

// startProgress for a scope: endProgress when it ends, also by an
// exception, so that the bar's thread never outlives it.
class ProgressScope {
public:
    ProgressScope(const char* command, int files) { startProgress(command, files); }
    ~ProgressScope() { endProgress(); }
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;
};
