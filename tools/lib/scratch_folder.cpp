// Scratch folders: made and registered for removal with no signal between.
#include "tools/lib/scratch_folder.h"

#include <stdlib.h>

ScratchFolder::ScratchFolder(const char* prefix) {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + prefix + "XXXXXX";
    bool made = false;
    {
        // No signal between making the folder and registering it for
        // removal, in this thread or another.
        CreationWindow window;
        if (window.open()) {
            made = mkdtemp(pattern.data()) != nullptr;
            if (made) cleanup_ = removeTreeOnInterrupt(pattern);
        }
    }
    if (made) path_ = std::move(pattern);
}

ScratchFolder::~ScratchFolder() {
    if (!path_.empty()) removeTree(path_);
}
