/*
 * Turns plain RGB pixels into picture files in several storage forms, and into damaged or SVG
 * ones. A picture goes from TestImage through imageOf into a libvips image, gets an optional
 * conversion or orientation tag, and ends in writeAndRelease, which saves it and drops it. The cut
 * pictures take the same path first: a whole file is saved, read back and written again shortened.
 */
#include "tests/support/image_writer.h"

#include <stdio.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <vips/vips.h>

#include "tools/lib/image_load.h"
#include "tools/lib/picture_file.h"

// For an odd width the right half gets the extra column: width 5 gives 2 left and 3 right. A
// colour 0x123456 is stored as the bytes 0x12, 0x34, 0x56.
TestImage twoColourImage(int width, int height, uint32_t left, uint32_t right) {
    TestImage image;
    image.width = width;
    image.height = height;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint32_t colour = x < width / 2 ? left : right;
            image.rgb.insert(image.rgb.end(), {uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour)});
        }
    }
    return image;
}

namespace {

// The pixels are copied, so `image` need not outlive the result. Null on failure; otherwise the
// caller holds the reference and must drop it.
VipsImage* imageOf(const TestImage& image) {
    loadImageModules();  // starts the library too
    VipsImage* made = vips_image_new_from_memory_copy(image.rgb.data(), image.rgb.size(), image.width, image.height,
                                                       3, VIPS_FORMAT_UCHAR);
    if (made) made->Type = VIPS_INTERPRETATION_sRGB;
    return made;
}

// Takes over the caller's reference to `made` and drops it whether or not saving worked. The error
// text is printed before the buffer is cleared, and clearing it keeps it out of the next failure's
// message.
bool writeAndRelease(VipsImage* made, const std::string& path) {
    const int failed = vips_image_write_to_file(made, path.c_str(), nullptr);
    g_object_unref(made);
    if (failed) fprintf(stderr, "writeTestImage %s: %s", path.c_str(), vips_error_buffer());
    vips_error_clear();
    return failed == 0;
}

}  // namespace

bool writeTestImage(const std::string& path, const TestImage& image, Saved how) {
    VipsImage* made = imageOf(image);
    if (!made) return false;
    VipsImage* out = nullptr;
    if (how == Saved::turnedRight) {
        // Orientation 6: the stored picture is shown turned a quarter right.
        if (vips_rot(made, &out, VIPS_ANGLE_D270, nullptr) != 0) return false;
        // `out` holds its own reference to what it is computed from, so ours can go; `made` then
        // names the one image left to save.
        g_object_unref(made);
        made = out;
        vips_image_set_int(made, "orientation", 6);
    } else if (how == Saved::cmyk) {
        if (vips_icc_export(made, &out, "output_profile", "cmyk", nullptr) != 0) return false;
        g_object_unref(made);
        made = out;
    } else if (how == Saved::srgbProfile || how == Saved::p3Profile) {
        // From the sRGB pixels by both profiles, so that converting back
        // by the attached one gives the pixels again.
        if (vips_icc_transform(made, &out, how == Saved::p3Profile ? "p3" : "srgb", "input_profile", "srgb",
                               nullptr) != 0) {
            return false;
        }
        g_object_unref(made);
        made = out;
    } else if (how == Saved::grey) {
        if (vips_colourspace(made, &out, VIPS_INTERPRETATION_B_W, nullptr) != 0) return false;
        g_object_unref(made);
        made = out;
    }
    return writeAndRelease(made, path);
}

bool writeTestImageOriented(const std::string& path, const TestImage& image, int orientation) {
    VipsImage* made = imageOf(image);
    if (!made) return false;
    // Only the tag is set here; the pixels are written as given, unlike turnedRight, which turns
    // them too.
    vips_image_set_int(made, "orientation", orientation);
    return writeAndRelease(made, path);
}

std::vector<std::string> writeCutTestImages(const std::string& folder, const TestImage& image) {
    std::vector<std::string> cuts;
    for (const char* kind : {"jpg", "png", "gif", "webp", "tif"}) {
        const std::string whole = folder + "/whole." + kind;
        std::vector<uint8_t> bytes;
        // A failure in one format also drops the paths gathered so far.
        if (!writeTestImage(whole, image) || !readFileBytes(whole, bytes, nullptr)) return {};
        std::filesystem::remove(whole);
        for (size_t keep : {size_t(40), size_t(120)}) {
            const std::string cut = folder + "/cut" + std::to_string(keep) + "." + kind;
            // At least the last byte is lost: a 90-byte file gives cuts of 40 and 89 bytes.
            std::ofstream(cut, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                      std::streamsize(std::min(keep, bytes.size() - 1)));
            cuts.push_back(cut);
        }
    }
    return cuts;
}

// An odd width splits as in twoColourImage, and %06X keeps leading zeros, so 0x0000FF becomes
// #0000FF.
std::string twoColourSvg(int width, int height, uint32_t left, uint32_t right) {
    char text[512];
    snprintf(text, sizeof text,
             "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\">"
             "<rect x=\"0\" y=\"0\" width=\"%d\" height=\"%d\" fill=\"#%06X\"/>"
             "<rect x=\"%d\" y=\"0\" width=\"%d\" height=\"%d\" fill=\"#%06X\"/></svg>\n",
             width, height, width / 2, height, unsigned(left), width / 2, width - width / 2, height, unsigned(right));
    return text;
}
