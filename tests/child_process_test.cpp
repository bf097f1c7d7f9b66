// The programs that picexe starts and the signals that end picexe: a child
// starts with the signals as picexe had them, a signal at the moment one is
// started still kills it, and the handler signals and waits for no process
// id that is not, or no longer, its own.
//
// The tests run in a process of their own that ends by the signal. This
// program's posix_spawn, waitpid and kill are the C library's, with a step
// of the test's between, at the worst moment for the code under test.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/scratch_dir.h"
#include "tools/lib/interrupt_cleanup.h"
#include "tools/picexe/child_process.h"

namespace fs = std::filesystem;

namespace {

// Where the test's process reports process ids to the test (a pipe).
int reportFd = -1;
void report(pid_t pid) {
    if (write(reportFd, &pid, sizeof pid) != sizeof pid) _exit(99);
}

// Steps between a C library call and its return, each armed by a test.
std::atomic<bool> signalAfterSpawn{false};  // SIGTERM to the process once a child is spawned
std::atomic<bool> signalAfterReap{false};   // SIGTERM to the process once a child is reaped
std::atomic<pid_t> reaped{0};               // the child it reaped: a SIGKILL to it is reported
std::atomic<pid_t> replaceOnKill{0};        // a SIGKILL to this one first has the worker replace it
std::atomic<bool> replaceAsked{false};
std::atomic<bool> replaced{false};

}  // namespace

extern "C" int posix_spawn(pid_t* pid, const char* path, const posix_spawn_file_actions_t* actions,
                           const posix_spawnattr_t* attributes, char* const argv[], char* const envp[]) {
    using Real = int (*)(pid_t*, const char*, const posix_spawn_file_actions_t*, const posix_spawnattr_t*,
                         char* const[], char* const[]);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "posix_spawn"));
    const int failed = real(pid, path, actions, attributes, argv, envp);
    if (failed == 0 && signalAfterSpawn.exchange(false)) {
        report(*pid);
        kill(getpid(), SIGTERM);
        usleep(200000);
    }
    return failed;
}

extern "C" pid_t waitpid(pid_t pid, int* status, int options) {
    using Real = pid_t (*)(pid_t, int*, int);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "waitpid"));
    const pid_t done = real(pid, status, options);
    if (done > 0 && signalAfterReap.exchange(false)) {
        reaped = done;
        kill(getpid(), SIGTERM);
        usleep(200000);
    }
    return done;
}

extern "C" int kill(pid_t pid, int number) noexcept {
    using Real = int (*)(pid_t, int);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "kill"));
    if (number == SIGKILL && pid > 0) {
        if (pid == reaped.load()) report(pid);
        if (pid == replaceOnKill.exchange(0)) {
            replaceAsked = true;
            for (int tries = 0; tries < 1000 && !replaced; ++tries) usleep(1000);
        }
    }
    return real(pid, number);
}

namespace {

struct Outcome {
    int status = 0;
    std::vector<pid_t> reported;
};

// Runs `body` in a process of its own with the interrupt cleanup installed,
// at most 5 seconds; its wait status and the ids it reported.
template <class Body>
Outcome inOwnProcess(Body body) {
    Outcome outcome;
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return outcome;
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        reportFd = pipeFds[1];
        alarm(5);
        installInterruptCleanup();
        body();
        _exit(0);
    }
    close(pipeFds[1]);
    waitpid(child, &outcome.status, 0);
    fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);  // a child left running may hold the pipe open
    pid_t pid;
    while (read(pipeFds[0], &pid, sizeof pid) == sizeof pid) outcome.reported.push_back(pid);
    close(pipeFds[0]);
    return outcome;
}

bool endedBy(const Outcome& outcome, int number) {
    return WIFSIGNALED(outcome.status) && WTERMSIG(outcome.status) == number;
}

// True when `pid` runs no more (a zombie that waits for init to reap it
// counts); one that runs is killed, so that no test leaves it behind.
bool gone(pid_t pid) {
    if (kill(pid, 0) != 0 && errno == ESRCH) return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t name = line.rfind(')');
    if (name != std::string::npos && line.compare(name, 3, ") Z") == 0) return true;
    kill(pid, SIGKILL);
    return false;
}

// A child of the calling process that waits for a signal, at most 30 seconds.
pid_t pausingChild() {
    const pid_t pid = fork();
    if (pid == 0) {
        close(reportFd);
        alarm(30);
        for (;;) pause();
    }
    return pid;
}

// The signal numbers in a /proc/PID/status mask line such as "SigBlk:".
uint64_t maskLine(const std::string& status, const std::string& name) {
    const size_t at = status.find("\n" + name);
    if (at == std::string::npos) return ~uint64_t(0);
    return std::stoull(status.substr(at + name.size() + 1), nullptr, 16);
}
uint64_t bit(int number) { return uint64_t(1) << (number - 1); }

TEST(ChildProcessSignals, AChildStartsWithTheInterruptsUnblockedAndWhatPicexeIgnoresIgnored) {
    const fs::path dir = testScratchDir("child_signals_");
    const std::string statusFile = (dir / "status").string();
    const Outcome outcome = inOwnProcess([&] {
        signal(SIGHUP, SIG_IGN);  // as under nohup
        ChildProcess cat;
        if (!cat.start({findOnPath("cat"), "/proc/self/status"}, {}, statusFile) || !cat.waitFor(4)) _exit(1);
    });
    ASSERT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0) << "status " << outcome.status;
    std::ifstream in(statusFile);
    std::stringstream text;
    text << in.rdbuf();
    const std::string status = "\n" + text.str();
    const uint64_t interrupts = bit(SIGINT) | bit(SIGTERM) | bit(SIGHUP) | bit(SIGQUIT);
    EXPECT_EQ(maskLine(status, "SigBlk:") & interrupts, 0u) << status;
    EXPECT_EQ(maskLine(status, "SigIgn:") & interrupts, bit(SIGHUP)) << status;
    fs::remove_all(dir);
}

// The child is spawned, and the signal comes before it is registered for
// killing; the main thread takes it while the starting one pauses.
TEST(ChildProcessSignals, ASignalRightAfterTheSpawnStillKillsTheChild) {
    const Outcome outcome = inOwnProcess([] {
        std::thread worker([] {
            ChildProcess sleeper;
            signalAfterSpawn = true;
            sleeper.start({findOnPath("sleep"), "30"}, {}, "");
            for (;;) pause();
        });
        worker.join();
    });
    EXPECT_TRUE(endedBy(outcome, SIGTERM)) << "status " << outcome.status;
    ASSERT_EQ(outcome.reported.size(), 1u);
    EXPECT_TRUE(gone(outcome.reported[0])) << "the child runs on";
}

// The child has ended and been reaped, its process id free for the system
// to give to another process, and the signal comes before its registration
// is dropped: the handler must not SIGKILL that id.
TEST(ChildProcessSignals, ASignalRightAfterTheReapKillsNoProcessIdThatIsFree) {
    const Outcome outcome = inOwnProcess([] {
        std::thread worker([] {
            ChildProcess done;
            if (!done.start({findOnPath("true")}, {}, "")) _exit(1);
            signalAfterReap = true;
            done.waitFor(4);
            for (;;) pause();
        });
        worker.join();
    });
    EXPECT_TRUE(endedBy(outcome, SIGTERM)) << "status " << outcome.status;
    EXPECT_TRUE(outcome.reported.empty()) << "SIGKILL to the reaped process id " << outcome.reported[0];
}

// While the handler kills a child, another thread drops that child's
// registration and registers a second child, which takes the same slot.
// The handler must go on with the child it killed, not wait for the
// second one, which runs on: the process would hang instead of ending.
TEST(ChildProcessSignals, ARegistrationWhileTheHandlerKillsLeavesItsSlotAsTheHandlerFoundIt) {
    const Outcome outcome = inOwnProcess([] {
        const pid_t first = pausingChild();
        const pid_t second = pausingChild();
        report(first);
        report(second);
        std::atomic<bool> ready{false};
        std::thread worker([&] {
            CleanupHandle handle = killOnInterrupt(first);
            ready = true;
            while (!replaceAsked) usleep(1000);
            handle.release();
            CleanupHandle next = killOnInterrupt(second);
            replaced = true;
            for (;;) pause();
        });
        while (!ready) usleep(1000);
        replaceOnKill = first;
        kill(getpid(), SIGTERM);
        for (;;) pause();
    });
    EXPECT_TRUE(endedBy(outcome, SIGTERM)) << "status " << outcome.status;
    ASSERT_EQ(outcome.reported.size(), 2u);
    EXPECT_TRUE(gone(outcome.reported[0])) << "the first child runs on";
    gone(outcome.reported[1]);  // never registered for good: the test ends it
}

}  // namespace

namespace {

// Only the descriptor passed on reaches the child, as 3, and none other of
// the parent's, however high its number.
TEST(ChildProcessDescriptors, OnlyThePassedDescriptorReachesTheChildAsThree) {
    const fs::path dir = testScratchDir("child_descriptors_");
    const std::string listing = (dir / "fds").string();
    const int source = open("/dev/null", O_RDONLY);  // no close-on-exec
    ASSERT_GE(source, 0);
    const int kept = fcntl(source, F_DUPFD, 500);
    for (int number : {4, 20, 255, 256, 300}) ASSERT_EQ(dup2(source, number), number);
    ChildProcess shell;
    ASSERT_TRUE(shell.start({findOnPath("sh"), "-c",
                             "for n in 3 4 20 255 256 300 500; do test -e /proc/$$/fd/$n && echo $n; done"},
                            {}, listing, kept));
    ASSERT_TRUE(shell.waitFor(10));
    for (int number : {source, kept, 4, 20, 255, 256, 300}) close(number);
    std::ifstream in(listing);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "3\n");
    fs::remove_all(dir);
}

}  // namespace
