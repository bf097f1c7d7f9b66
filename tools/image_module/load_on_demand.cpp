// image_load.h for the picexe program: the functions are taken from
// picexe-images.so the first time one is called, so that the commands that
// read no picture start without the image library and the hundred shared
// libraries it loads. The object lies beside picexe in the build and in
// PICEXE_IMAGE_MODULE_DIR, relative to picexe's folder, once installed.
//
// Without a working object picexe cannot read or write any picture: that is
// a fault of the installation, not of the user's file, so every function
// here then ends the command with EXIT_UNAVAILABLE and a line that names the
// places looked in and what to do (make calls one before its first file, so
// that a batch ends once, with that status).
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <string>

#include "tools/image_module/image_entries.h"
#include "tools/picexe/exit_codes.h"

namespace {

const char MODULE_NAME[] = "picexe-images.so";
const char WHAT_TO_DO[] = "reinstall picexe (in a build tree: build the target picexe_images)";

std::string programFolder() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return ".";
    const std::string program(path, size_t(length));
    const size_t slash = program.rfind('/');
    return slash == std::string::npos ? "." : program.substr(0, slash);
}

// The table, or nullptr with the reason in `why`.
const ImageEntries* entries(std::string* why) {
    static std::once_flag once;
    static const ImageEntries* table = nullptr;
    static std::string reason;
    std::call_once(once, [] {
        const std::filesystem::path folder = programFolder();
        std::string tried;
        for (const std::filesystem::path& place : {folder, (folder / PICEXE_IMAGE_MODULE_DIR).lexically_normal()}) {
            const std::string candidate = (place / MODULE_NAME).string();
            void* module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!module) {
                if (access(candidate.c_str(), F_OK) == 0) {
                    // The loader's words, less the file's name that they start with.
                    const char* said = dlerror();
                    std::string error = said ? said : "it cannot be loaded";
                    if (error.compare(0, candidate.size() + 2, candidate + ": ") == 0) {
                        error.erase(0, candidate.size() + 2);
                    }
                    reason = "picexe's picture loading " + candidate + " is broken (" + error + "); " + WHAT_TO_DO;
                    return;
                }
                tried += (tried.empty() ? "" : " or in ") + place.string();
                continue;
            }
            const auto find = reinterpret_cast<const ImageEntries* (*)()>(dlsym(module, PICEXE_IMAGE_ENTRIES));
            const ImageEntries* found = find ? find() : nullptr;
            if (!found || found->size != sizeof(ImageEntries)) {
                reason = "picexe's picture loading " + candidate + " is of another build of picexe; " + WHAT_TO_DO;
                return;
            }
            table = found;
            return;
        }
        reason = std::string("picexe's picture loading is missing: no ") + MODULE_NAME + " in " + tried + "; " +
                 WHAT_TO_DO;
    });
    if (!table && why) *why = reason;
    return table;
}

const ImageEntries& entriesOrFail() {
    std::string why;
    const ImageEntries* table = entries(&why);
    if (!table) failCommand(EXIT_UNAVAILABLE, why);
    return *table;
}

}  // namespace

LoadStatus loadImage(const std::string& path, const LoadRequest& request, RgbImage& image, std::string* error) {
    return entriesOrFail().loadImage(path, request, image, error);
}

bool loadImageModules() { return entriesOrFail().loadImageModules(); }

void showImageLibraryWarnings(bool show, const std::string& prefix) {
    entriesOrFail().showImageLibraryWarnings(show, prefix);
}

bool encodeImage(const std::string& name, const RgbImage& image, std::vector<uint8_t>& bytes, std::string* error) {
    return entriesOrFail().encodeImage(name, image, bytes, error);
}
