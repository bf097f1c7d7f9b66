// Interrupt cleanup: fixed slots that the signal handler reads without
// locks or allocation.
#include "tools/lib/interrupt_cleanup.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

namespace {

enum State : int { FREE, CLAIMED, READY };

// Enough for every worker's temporary file, a run's scratch folder and its
// two children; a registration beyond them is refused, not lost silently.
constexpr int SLOTS = 128;

struct Slot {
    std::atomic<int> state{FREE};
    CleanupKind kind = CleanupKind::file;
    pid_t pid = 0;
    char path[PATH_MAX];
};

Slot slots[SLOTS];
std::atomic<int> highestUsed{0};

const int SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// CreationWindows open now, and whether a handler has begun. A window counts
// itself before it looks at `ending`, and a handler sets `ending` before it
// looks at the count: either the window sees the handler and makes
// nothing, or the handler sees the window and waits for it.
std::atomic<int> creating{0};
std::atomic<bool> ending{false};

// Whether a line is left open on standard error, for the handler to end.
std::atomic<const std::atomic<bool>*> openLine{nullptr};

// The open windows of this thread. One opened inside another stays open
// like it: the handler waits for the outer one anyway.
thread_local int openWindows = 0;

// True when `name` is gone.
bool removeTreeAt(int parent, const char* name, int depth) {
    if (unlinkat(parent, name, 0) == 0 || errno == ENOENT) return true;
    if (depth > 32) return false;
    const int folder = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) return false;
    // Reads the folder from its start until a pass removes nothing:
    // removing entries while reading on may skip some, and what cannot be
    // removed stays for every pass.
    for (;;) {
        alignas(8) char buffer[4096];
        lseek(folder, 0, SEEK_SET);
        bool removedAny = false;
        ssize_t count;
        while ((count = getdents64(folder, buffer, sizeof buffer)) > 0) {
            for (ssize_t at = 0; at < count;) {
                const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
                at += entry->d_reclen;
                const char* child = entry->d_name;
                if (strcmp(child, ".") == 0 || strcmp(child, "..") == 0) continue;
                if (removeTreeAt(folder, child, depth + 1)) removedAny = true;
            }
        }
        if (!removedAny) break;
    }
    close(folder);
    return unlinkat(parent, name, AT_REMOVEDIR) == 0;
}

void cleanUp() {
    const int used = highestUsed.load(std::memory_order_acquire);
    for (CleanupKind kind : {CleanupKind::child, CleanupKind::file}) {
        for (int i = 0; i < used; ++i) {
            Slot& slot = slots[i];
            if (slot.state.load(std::memory_order_acquire) != READY || slot.kind != kind) continue;
            if (kind == CleanupKind::child) {
                kill(slot.pid, SIGKILL);
                waitpid(slot.pid, nullptr, 0);
            } else {
                unlink(slot.path);
            }
        }
    }
    // Inner folders are registered after the folders holding them.
    for (int i = used - 1; i >= 0; --i) {
        Slot& slot = slots[i];
        if (slot.state.load(std::memory_order_acquire) == READY && slot.kind == CleanupKind::tree) {
            removeTreeAt(AT_FDCWD, slot.path, 0);
        }
    }
}

void onSignal(int number) {
    const int saved = errno;
    ending.store(true);
    while (creating.load() > 0) {
        const timespec pause = {0, 1000000};
        nanosleep(&pause, nullptr);
    }
    cleanUp();
    const std::atomic<bool>* lineOpen = openLine.load();
    if (lineOpen && lineOpen->load()) {
        const ssize_t ignored = write(2, "\n", 1);
        (void)ignored;
    }
    signal(number, SIG_DFL);
    errno = saved;
    raise(number);  // delivered when the handler returns: the process ends by the signal
}

}  // namespace

void installInterruptCleanup() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action;
        memset(&action, 0, sizeof action);
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        for (int number : SIGNALS) sigaddset(&action.sa_mask, number);
        for (int number : SIGNALS) {
            struct sigaction old;
            // A signal the caller ignores (nohup, a background job) stays ignored.
            if (sigaction(number, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
            sigaction(number, &action, nullptr);
        }
    });
}

CreationWindow::CreationWindow() {
    sigset_t interrupts;
    sigemptyset(&interrupts);
    for (int number : SIGNALS) sigaddset(&interrupts, number);
    pthread_sigmask(SIG_BLOCK, &interrupts, &old_);
    creating.fetch_add(1);
    open_ = openWindows > 0 || !ending.load();
    if (open_) ++openWindows;
}

CreationWindow::~CreationWindow() {
    if (open_) --openWindows;
    creating.fetch_sub(1);
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
}

CleanupHandle registerSlot(CleanupKind kind, const std::string& path, pid_t pid) {
    installInterruptCleanup();
    if (path.size() >= PATH_MAX) return CleanupHandle();
    // A slot is claimed and filled in a window, so that none is while a
    // handler cleans up: a slot that it finds READY keeps its kind, process
    // id and path for as long as it reads them, even when its owner drops
    // it meanwhile. Once the handler is at work, nothing more is registered.
    CreationWindow window;
    if (!window.open()) return CleanupHandle();
    for (int i = 0; i < SLOTS; ++i) {
        int expected = FREE;
        if (!slots[i].state.compare_exchange_strong(expected, CLAIMED, std::memory_order_acquire)) continue;
        Slot& slot = slots[i];
        slot.kind = kind;
        slot.pid = pid;
        memcpy(slot.path, path.c_str(), path.size() + 1);
        int high = highestUsed.load();
        while (high < i + 1 && !highestUsed.compare_exchange_weak(high, i + 1)) {
        }
        slot.state.store(READY, std::memory_order_release);
        return CleanupHandle(i);
    }
    return CleanupHandle();
}

CleanupHandle& CleanupHandle::operator=(CleanupHandle&& other) noexcept {
    if (this != &other) {
        release();
        slot_ = other.slot_;
        other.slot_ = -1;
    }
    return *this;
}

void CleanupHandle::release() {
    if (slot_ < 0) return;
    slots[slot_].state.store(FREE, std::memory_order_release);
    slot_ = -1;
}

CleanupHandle removeOnInterrupt(const std::string& file) { return registerSlot(CleanupKind::file, file, 0); }
CleanupHandle removeTreeOnInterrupt(const std::string& folder) { return registerSlot(CleanupKind::tree, folder, 0); }
CleanupHandle killOnInterrupt(pid_t child) { return registerSlot(CleanupKind::child, "", child); }

void endLineOnInterrupt(const std::atomic<bool>* lineOpen) { openLine.store(lineOpen); }

void removeTree(const std::string& folder) { removeTreeAt(AT_FDCWD, folder.c_str(), 0); }
