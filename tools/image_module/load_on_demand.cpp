// image_load.h for the picexe program: the functions are taken from
// picexe-images.so the first time one is called, so that the commands that
// read no picture start without the image library and the hundred shared
// libraries it loads. The object lies beside picexe in the build and in
// PICEXE_IMAGE_MODULE_DIR, relative to picexe's folder, once installed.
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <mutex>
#include <string>

#include "tools/image_module/image_entries.h"

namespace {

const char MODULE_NAME[] = "picexe-images.so";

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
        const std::string folder = programFolder();
        std::string tried;
        for (const std::string& candidate :
             {folder + "/" + MODULE_NAME, folder + "/" + PICEXE_IMAGE_MODULE_DIR + "/" + MODULE_NAME}) {
            void* module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!module) {
                if (access(candidate.c_str(), F_OK) == 0) {
                    reason = std::string("picexe's picture loading cannot start: ") + dlerror();
                    return;
                }
                tried += (tried.empty() ? "" : " or ") + candidate;
                continue;
            }
            const auto find = reinterpret_cast<const ImageEntries* (*)()>(dlsym(module, PICEXE_IMAGE_ENTRIES));
            const ImageEntries* found = find ? find() : nullptr;
            if (!found || found->size != sizeof(ImageEntries)) {
                reason = "picexe's picture loading " + candidate + " is of another build of picexe: reinstall picexe";
                return;
            }
            table = found;
            return;
        }
        reason = "picexe's picture loading is missing (no " + tried + "): reinstall picexe";
    });
    if (!table && why) *why = reason;
    return table;
}

}  // namespace

LoadStatus loadImage(const std::string& path, const LoadRequest& request, RgbImage& image, std::string* error) {
    const ImageEntries* table = entries(error);
    if (!table) return LoadStatus::badData;
    return table->loadImage(path, request, image, error);
}

bool loadImageModules() {
    const ImageEntries* table = entries(nullptr);
    return table && table->loadImageModules();
}

void showImageLibraryWarnings(bool show, const std::string& prefix) {
    if (const ImageEntries* table = entries(nullptr)) table->showImageLibraryWarnings(show, prefix);
}

bool encodeImage(const std::string& name, const RgbImage& image, std::vector<uint8_t>& bytes, std::string* error) {
    const ImageEntries* table = entries(error);
    return table && table->encodeImage(name, image, bytes, error);
}
