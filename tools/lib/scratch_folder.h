// A fresh folder under TMPDIR (or /tmp) that removes itself and everything
// in it on every way out: the end of its scope, a failure, or a signal
// (tools/lib/interrupt_cleanup.h).
#pragma once

#include <string>

#include "tools/lib/interrupt_cleanup.h"

class ScratchFolder {
public:
    // `prefix` begins the folder's name; path() is "" when none was made.
    explicit ScratchFolder(const char* prefix);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
    CleanupHandle cleanup_;
};
