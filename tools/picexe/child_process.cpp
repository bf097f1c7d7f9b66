// Child processes with posix_spawn, polled with a deadline.
#include "tools/picexe/child_process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <sstream>

extern char** environ;

void sleepFor(double seconds) {
    const timespec length = {time_t(seconds), long((seconds - double(time_t(seconds))) * 1e9)};
    nanosleep(&length, nullptr);
}

std::string findOnPath(const char* program) {
    const char* path = getenv("PATH");
    std::stringstream folders(path ? path : "");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        if (folder.empty()) folder.push_back('.');  // an empty entry is the current folder
        std::string candidate = folder;
        candidate.append("/").append(program);
        struct stat status;
        if (stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode) && access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return {};
}

bool ChildProcess::start(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                         const std::string& outputFile, int keepFd) {
    stop();
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        bool replaced = false;
        for (const std::string& given : environment) {
            replaced |= text.compare(0, given.find('=') + 1, given, 0, given.find('=') + 1) == 0;
        }
        if (!replaced) env.push_back(text);
    }
    env.insert(env.end(), environment.begin(), environment.end());
    std::vector<std::string> words = argv;
    std::vector<char*> args, envp;
    for (std::string& word : words) args.push_back(word.data());
    args.push_back(nullptr);
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const std::string output = outputFile.empty() ? "/dev/null" : outputFile;
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // The one descriptor passed on becomes 3; every other of picexe's, at
    // any number, stays out of the child.
    if (keepFd >= 0) posix_spawn_file_actions_adddup2(&actions, keepFd, 3);
    posix_spawn_file_actions_addclosefrom_np(&actions, keepFd >= 0 ? 4 : 3);
    // A child inherits the signal mask of the thread that spawns it, and the
    // window below blocks the interrupts: the child gets this thread's mask
    // from outside the window. Its handlers need nothing: a new program
    // starts with every caught signal at its default, and one that picexe
    // ignores (nohup) stays ignored there too.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    posix_spawnattr_setsigmask(&attributes, &mask);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    pid_t child = -1;
    int failed = EINTR;
    {
        // No signal between spawning the child and registering it for
        // killing, in this thread or another.
        CreationWindow window;
        if (window.open()) {
            failed = posix_spawn(&child, args[0], &actions, &attributes, args.data(), envp.data());
            if (failed == 0) cleanup_ = killOnInterrupt(child);
        }
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) return false;
    pid_ = child;
    reaped_ = false;
    return true;
}

bool ChildProcess::ended() {
    if (reaped_) return true;
    // Reaping frees the process id for the system to give to another
    // process: no signal between the reap and dropping the registration,
    // or the handler would SIGKILL whatever has that id by then. Once the
    // handler is at work, it kills and reaps the child itself.
    CreationWindow window;
    if (!window.open()) return false;
    int raw = 0;
    const pid_t done = waitpid(pid_, &raw, WNOHANG);
    if (done == pid_ || (done < 0 && errno == ECHILD)) {
        status_ = raw;
        reaped_ = true;
        cleanup_.release();
    }
    return reaped_;
}

bool ChildProcess::waitFor(double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!ended()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        sleepFor(0.01);
    }
    return true;
}

void ChildProcess::stop() {
    if (reaped_) return;
    kill(pid_, SIGTERM);
    if (!waitFor(3)) {
        kill(pid_, SIGKILL);
        waitFor(3600);
    }
}

int runToEnd(const std::vector<std::string>& argv, const std::vector<std::string>& environment, double seconds,
             const std::string& outputFile) {
    ChildProcess child;
    if (!child.start(argv, environment, outputFile)) return -1;
    if (!child.waitFor(seconds)) return -1;
    return WIFEXITED(child.status()) ? WEXITSTATUS(child.status()) : -1;
}
