// Loading the pictures that picexe makes self-executing pictures from:
// JPEG, PNG, GIF, WebP, TIFF, HEIF, SVG, BMP, PCX, TGA and the other kinds
// the image library reads, scaled while they load (a large JPEG is decoded
// at a fraction of its size), turned upright by their orientation tag, their
// colours converted from their profile to sRGB, alpha laid over a
// background. The result is the picture at the size it will have.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "tools/lib/rgb_image.h"
#include "tools/lib/screen_fit.h"

// The largest source picexe reads, to keep the time it takes bounded: a
// side of at most 65,535 and 268,435,456 pixels (16384 x 16384) in all
// (vector art, drawn at the size it is made at, has no such bound). A file
// is read as the loader asks for it, at most 512 MB; standard input, a FIFO
// or a device is held in memory, at most 256 MB. Loading keeps picexe within
// MEMORY_BOUND: a picture whose loader must hold it whole at more than that
// is refused before it is decoded (load_memory.h).
enum : uint64_t {
    MAX_SOURCE_SIDE = 65535,
    MAX_SOURCE_PIXELS = 16384u * 16384u,
    MAX_INPUT_BYTES = 512u * 1024 * 1024,
    MAX_STREAM_BYTES = 256u * 1024 * 1024,
    MEMORY_BOUND = 512u * 1024 * 1024,
};

enum class LoadStatus {
    ok,
    cannotOpen,  // missing or unreadable file, or a folder
    badData,     // empty, of no kind the library reads, corrupt or cut short
    tooLarge,    // beyond the source or memory bounds, or too large once framed
};

struct LoadRequest {
    FrameRequest frame;       // the size to deliver (screen_fit.h)
    uint32_t background = 0;  // 0xRRGGBB under transparent pixels
};

// Loads `path` ("-": standard input) framed as `request` says. On failure
// `error` says why in one line, without the path: this file's own reason,
// whatever other threads load at the same time.
LoadStatus loadImage(const std::string& path, const LoadRequest& request, RgbImage& image, std::string* error);

// The image library starts without its loadable modules, and loadImage
// loads those for HEIF (AVIF), JPEG XL and BMP, PCX and TGA the first time
// a file is of no kind it knows. Whatever else writes or reads such files
// through the library calls this first. True when they are loaded, on this
// call or an earlier one.
bool loadImageModules();

// The image library keeps its warnings to itself unless this is set (picexe
// -v): they come from damaged but readable files and mean little to users.
// Each is one line on standard error after `prefix` ("picexe make").
void showImageLibraryWarnings(bool show, const std::string& prefix);

// The picture in the format its name's suffix names (".jpg", ".webp",
// ".tif", ".png", ...), as the file's bytes. False with a message when the
// library has no saver for it.
bool encodeImage(const std::string& name, const RgbImage& image, std::vector<uint8_t>& bytes, std::string* error);
