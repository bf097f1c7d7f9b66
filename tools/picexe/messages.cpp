// picexe's messages and progress bar: one lock over both standard streams.
#include "tools/picexe/messages.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using BarClock = std::chrono::steady_clock;

std::atomic<Verbosity> level{Verbosity::normal};
std::mutex lock;

struct Bar {
    // Drawn on the terminal now, its line not ended; the interrupt handler
    // reads it too (barLineOpen).
    std::atomic<bool> shown{false};
    bool active = false;
    const char* command = "";
    int files = 0;
    int done = 0;
    int failed = 0;
    BarClock::time_point start;
    std::thread ticker;
    std::condition_variable wake;
};
Bar bar;

void clearBar() {
    if (!bar.shown) return;
    fputs("\r\033[K", stderr);
    bar.shown = false;
}

// The lock is held. The bar stays within one line of the
// terminal, short of its last column (a line that wrapped would be taken
// off only in part): the bar itself gives up to 30 characters, and what
// still does not fit is cut off.
void drawBar() {
    if (!bar.active) return;
    const std::string head = "picexe " + std::string(bar.command) + ": [";
    std::string tail = "] " + std::to_string(bar.done) + " of " + std::to_string(bar.files) + " files";
    if (bar.failed) tail += ", " + std::to_string(bar.failed) + " failed";
    if (bar.done > 0 && bar.done < bar.files) {
        const double seconds = std::chrono::duration<double>(BarClock::now() - bar.start).count();
        const double left = seconds / bar.done * (bar.files - bar.done);
        tail += left < 60 ? ", about " + std::to_string(int(left + 0.5)) + " s left"
                          : ", about " + std::to_string(int(left / 60 + 0.5)) + " min left";
    }
    winsize size = {};
    const size_t columns = ioctl(2, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 0;
    const size_t others = head.size() + tail.size();
    size_t width = 30;
    if (columns) width = others + 1 >= columns ? 0 : std::min(width, columns - 1 - others);
    const size_t filled = bar.files ? size_t(bar.done) * width / size_t(bar.files) : width;
    std::string line = head + std::string(filled, '#') + std::string(width - filled, '.') + tail;
    if (columns && line.size() > columns - 1) line.resize(columns - 1);
    line.insert(0, "\r\033[K");
    fputs(line.c_str(), stderr);
    fflush(stderr);
    bar.shown = true;
}

void writeLine(FILE* stream, const std::string& text) {
    std::lock_guard<std::mutex> guard(lock);
    clearBar();
    fflush(stdout);
    fprintf(stream, "%s\n", text.c_str());
    fflush(stream);
    drawBar();
}

}  // namespace

void setVerbosity(Verbosity value) { level = value; }
const std::atomic<bool>& barLineOpen() { return bar.shown; }
Verbosity verbosity() { return level; }

void warn(const char* command, const std::string& text) {
    if (level != Verbosity::quiet) writeLine(stderr, "picexe " + std::string(command) + ": warning: " + text);
}

void detail(const char* command, const std::string& text) {
    if (level == Verbosity::verbose) writeLine(stderr, "picexe " + std::string(command) + ": " + text);
}

void notice(const char* command, const std::string& text) {
    if (level != Verbosity::quiet) writeLine(stderr, "picexe " + std::string(command) + ": " + text);
}

void errorLine(const char* command, const std::string& text) {
    writeLine(stderr, "picexe " + std::string(command) + ": " + text);
}

void result(FILE* stream, const std::string& line) {
    if (level != Verbosity::quiet) writeLine(stream, line);
}

void startProgress(const char* command, int files) {
    std::lock_guard<std::mutex> guard(lock);
    if (bar.active || level == Verbosity::quiet || !isatty(2)) return;
    bar.active = true;
    bar.command = command;
    bar.files = files;
    bar.done = bar.failed = 0;
    bar.start = BarClock::now();
    drawBar();
    // The time left changes while a file is under way too.
    bar.ticker = std::thread([] {
        std::unique_lock<std::mutex> held(lock);
        while (bar.active) {
            bar.wake.wait_for(held, std::chrono::milliseconds(500));
            if (bar.active) drawBar();
        }
    });
}

void fileFinished(bool failed) {
    std::lock_guard<std::mutex> guard(lock);
    ++bar.done;
    if (failed) ++bar.failed;
    drawBar();
}

void endProgress() {
    std::thread ticker;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!bar.active) return;
        drawBar();
        if (bar.shown) fputs("\n", stderr);
        bar.shown = false;
        bar.active = false;
        ticker = std::move(bar.ticker);
    }
    bar.wake.notify_all();
    if (ticker.joinable()) ticker.join();
}
