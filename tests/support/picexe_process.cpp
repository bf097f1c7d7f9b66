// Running picexe from tests: fork and exec, streams to files, a deadline.
#include "tests/support/picexe_process.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>

extern char** environ;

namespace {

// A file that cannot be opened reads as an empty string.
std::string readAndRemove(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    unlink(path.c_str());
    return text;
}

}  // namespace

// Found through the running test's own path, so the working folder does not matter.
std::string PicexeProcess::binary() {
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "picexe").string();
}

void PicexeProcess::start(const std::vector<std::string>& args, int stdoutFd, int stdinFd,
                          const std::vector<std::string>& environment, int stderrFd) {
    // The process id keeps tests running at once apart, and the counter keeps several runs within
    // one test process apart.
    static std::atomic<int> counter{0};
    const std::string stem = std::filesystem::temp_directory_path().string() + "/picexe_process_" +
                             std::to_string(getpid()) + "_" + std::to_string(counter++);
    outPath_ = stem + ".out";
    errPath_ = stem + ".err";
    captureOut_ = stdoutFd < 0;
    captureErr_ = stderrFd < 0;
    std::vector<std::string> words = {binary()};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<std::string> env;
    // The given entries replace the test's own of the same name.
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        bool replaced = false;
        for (const std::string& given : environment) {
            // Names are compared with their '=', so a given TERM=dumb replaces TERM=xterm but
            // leaves TERMINFO=... alone.
            replaced |= given.substr(0, given.find('=') + 1) == text.substr(0, text.find('=') + 1);
        }
        if (!replaced) env.push_back(text);
    }
    env.insert(env.end(), environment.begin(), environment.end());
    std::vector<char*> argv, envp;
    // argv and envp point into the strings of `words` and `env`, which must not change from here
    // on. Both are built before the fork because allocating memory is not async-signal-safe.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_ = fork();
    if (pid_ != 0) return;
    // The child: only async-signal-safe calls until exec.
    const int in = stdinFd >= 0 ? stdinFd : open("/dev/null", O_RDONLY);
    const int out = stdoutFd >= 0 ? stdoutFd : open(outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = stderrFd >= 0 ? stderrFd : open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    execve(argv[0], argv.data(), envp.data());
    // Reached only when execve fails; the test then sees exit status 127.
    _exit(127);
}

void PicexeProcess::sendSignal(int number) {
    // The guard matters: kill with -1 would signal every process the test is allowed to signal.
    if (pid_ > 0) kill(pid_, number);
}

PicexeRun PicexeProcess::wait(double seconds) {
    PicexeRun result;
    // Nothing was started, the fork failed, or the run was already waited for: the result keeps
    // its defaults.
    if (pid_ <= 0) return result;
    int raw = 0;
    // Polls every 10 ms. Only the pauses are counted, so the real limit is slightly longer than
    // `seconds`.
    for (double waited = 0;; waited += 0.01) {
        if (waitpid(pid_, &raw, WNOHANG) == pid_) break;
        if (waited > seconds) {
            result.timedOut = true;
            kill(pid_, SIGKILL);
            // After the kill this blocks until the child is reaped, so no zombie stays and `raw`
            // holds its end.
            waitpid(pid_, &raw, 0);
            break;
        }
        const timespec pause = {0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    // The child is reaped and its id may be reused, so later signals must not reach it.
    pid_ = -1;
    if (WIFEXITED(raw)) result.status = WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) result.signal = WTERMSIG(raw);
    // Read only after the child has ended, when it can add no more to the files.
    if (captureOut_) result.out = readAndRemove(outPath_);
    if (captureErr_) result.err = readAndRemove(errPath_);
    return result;
}

PicexeRun runPicexe(const std::vector<std::string>& args, const std::vector<std::string>& environment,
                    double seconds) {
    PicexeProcess process;
    process.start(args, -1, -1, environment);
    return process.wait(seconds);
}

// "a\n\nb" gives "a", "" and "b"; "a\n" gives just "a", and an empty text gives no lines.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = std::min(text.find('\n', start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}
