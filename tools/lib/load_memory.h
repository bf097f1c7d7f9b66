// How much memory loading a picture takes, told from its header before
// anything is decoded, and the process-wide share of MEMORY_BOUND that the
// loads running at once draw on.
//
// Most loaders decode a line (or a tile) at a time and shrink as they go;
// some must hold the whole picture at its full size first: a progressive
// JPEG its coefficients, an interlaced PNG its pixels, a GIF, HEIF, JPEG XL
// or BMP/PCX/TGA its decoded frame. Those are charged per pixel.
#pragma once

#include <stdint.h>

#include <string>

enum class LoaderKind { jpeg, png, gif, webp, tiff, heif, jxl, svg, dosFormat, other };

struct LoadShape {
    LoaderKind kind = LoaderKind::other;
    uint64_t width = 0;
    uint64_t height = 0;
    int bands = 3;
    bool sixteenBit = false;
    bool interlaced = false;        // progressive JPEG, Adam7 PNG
    bool chromaSubsampled = false;  // JPEG: colour stored at half size
    int pages = 1;                  // frames of an animation
    uint64_t inputBytes = 0;        // the input as held in memory, or mapped
    uint64_t keptPixels = 0;        // the picture delivered
};

// The bytes a load of `shape` takes at its peak, beside picexe's own.
uint64_t loadMemoryBytes(const LoadShape& shape);

// True when the loader holds the whole picture at its full size.
bool holdsWholePicture(const LoadShape& shape);

// What to do with a picture whose load would take too much: one phrase,
// "save it as a baseline JPEG or scale it down first" and the like.
std::string lessMemoryAdvice(const LoadShape& shape);

// The loads running at once share this many bytes: MEMORY_BOUND less what
// picexe itself, its libraries and its output take.
uint64_t loadMemoryShare();

// Holds `bytes` of the share while alive, waiting while other loads hold
// too much of it. `bytes` is at most loadMemoryShare().
class LoadMemoryHold {
public:
    explicit LoadMemoryHold(uint64_t bytes);
    ~LoadMemoryHold();
    LoadMemoryHold(const LoadMemoryHold&) = delete;
    LoadMemoryHold& operator=(const LoadMemoryHold&) = delete;

    // Holds `bytes` in place of what it held (never less), at once, without
    // waiting: false, holding what it held, when the share has no room for
    // it now.
    bool growTo(uint64_t bytes);

private:
    uint64_t bytes_;
};
