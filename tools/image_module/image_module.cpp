// picexe-images.so: picexe's picture loading (tools/lib/image_load*) with
// the image library and all it brings, loaded by picexe when a command
// reads or writes a picture (load_on_demand.cpp).
#include "tools/image_module/image_entries.h"

extern "C" __attribute__((visibility("default"))) const ImageEntries* picexeImageEntries() {
    static const ImageEntries entries = {sizeof(ImageEntries), loadImage, loadImageModules, showImageLibraryWarnings,
                                         encodeImage};
    return &entries;
}
