// The picture loading of image_load.h as picexe takes it from its shared
// object, picexe-images.so: one table of the functions, found by name. The
// object and picexe are built together, so the table's layout is theirs
// alone; its size tells an object of another build.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "tools/lib/image_load.h"

struct ImageEntries {
    uint32_t size;  // sizeof(ImageEntries)
    LoadStatus (*loadImage)(const std::string& path, const LoadRequest& request, RgbImage& image, std::string* error);
    bool (*loadImageModules)();
    void (*showImageLibraryWarnings)(bool show, const std::string& prefix);
    bool (*encodeImage)(const std::string& name, const RgbImage& image, std::vector<uint8_t>& bytes,
                        std::string* error);
};

#define PICEXE_IMAGE_ENTRIES "picexeImageEntries"
extern "C" const ImageEntries* picexeImageEntries();
