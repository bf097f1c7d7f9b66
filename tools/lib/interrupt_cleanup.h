// What a host tool leaves behind when it is interrupted: nothing. Temporary
// files, scratch folders and child processes are registered here while they
// exist; SIGINT, SIGTERM, SIGHUP and SIGQUIT then kill the children, remove
// the files and folders, and end the process with the same signal, so that
// the shell sees the interruption as usual.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <atomic>
#include <string>

// Installs the handlers (once; later calls do nothing). Registering does it too.
void installInterruptCleanup();

// What a registration stands for, and what the handler does with it.
enum class CleanupKind {
    file,   // unlinked
    tree,   // removed with everything in it, after the files
    child,  // killed and reaped, before any file is removed
};

// Ties a registration's lifetime to a scope. An empty handle registers nothing.
class CleanupHandle {
public:
    CleanupHandle() = default;
    ~CleanupHandle() { release(); }
    CleanupHandle(CleanupHandle&& other) noexcept : slot_(other.slot_) { other.slot_ = -1; }
    CleanupHandle& operator=(CleanupHandle&& other) noexcept;
    CleanupHandle(const CleanupHandle&) = delete;
    CleanupHandle& operator=(const CleanupHandle&) = delete;

    // Drops the registration (the thing is gone or is kept now).
    void release();
    bool registered() const { return slot_ >= 0; }

private:
    friend CleanupHandle registerSlot(CleanupKind kind, const std::string& path, pid_t pid);
    explicit CleanupHandle(int slot) : slot_(slot) {}
    int slot_ = -1;
};

// Making a thing and registering it, or seeing it gone and dropping its
// registration, with no signal between, also one that another thread
// takes: while a CreationWindow lives, the calling thread blocks the
// signals, and a handler that runs in another thread waits for the window
// to close before it cleans up. open() is false when a handler is at work
// already (the process is ending): then do nothing. Nothing in the window
// may allocate, since the waiting handler may have stopped its thread
// inside the allocator.
class CreationWindow {
public:
    CreationWindow();
    ~CreationWindow();
    CreationWindow(const CreationWindow&) = delete;
    CreationWindow& operator=(const CreationWindow&) = delete;
    bool open() const { return open_; }

private:
    sigset_t old_;
    bool open_;
};

// Each registers in a window of its own; once a handler is at work it
// registers nothing, and the handle is empty.
// A file to unlink on a signal.
CleanupHandle removeOnInterrupt(const std::string& file);
// A folder to remove with everything in it on a signal (after the files).
CleanupHandle removeTreeOnInterrupt(const std::string& folder);
// A child process to kill (SIGKILL, then reaped) on a signal, before any
// file is removed, so that it writes nothing more.
CleanupHandle killOnInterrupt(pid_t child);

// `lineOpen` is true while a line on standard error is left without its
// newline (a progress bar): an interrupt then ends that line first, so that
// what the shell writes next starts on a line of its own.
void endLineOnInterrupt(const std::atomic<bool>* lineOpen);

// Removes `folder` and everything below it, without following symlinks.
// The same code as the signal handler uses, so it needs no allocation.
void removeTree(const std::string& folder);
