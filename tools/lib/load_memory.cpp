// Charging loads against the memory bound (load_memory.h).
#include "tools/lib/load_memory.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "tools/lib/image_load.h"

namespace {

// picexe's own code, libraries, threads and the library's buffers, measured
// at about 40 MB; the rest of the bound is for the loads.
constexpr uint64_t OWN_BYTES = 64ull << 20;
// Every load: the library's line buffers and the scaling's windows.
constexpr uint64_t LOAD_BASE_BYTES = 16ull << 20;
// The delivered picture, its conversions and the quantiser's work on it.
constexpr uint64_t BYTES_PER_KEPT_PIXEL = 24;

std::mutex shareMutex;
std::condition_variable shareFreed;
uint64_t shareUsed = 0;

}  // namespace

bool holdsWholePicture(const LoadShape& shape) {
    switch (shape.kind) {
    case LoaderKind::jpeg:
    case LoaderKind::png: return shape.interlaced;
    case LoaderKind::webp: return shape.pages > 1;
    case LoaderKind::gif:
    case LoaderKind::heif:
    case LoaderKind::jxl:
    case LoaderKind::dosFormat: return true;
    default: return false;
    }
}

uint64_t loadMemoryBytes(const LoadShape& shape) {
    const uint64_t pixels = shape.width * shape.height;
    const uint64_t sample = shape.sixteenBit ? 2 : 1;
    const uint64_t bands = uint64_t(std::max(shape.bands, 1));
    // Bytes a source pixel takes while the whole picture is held.
    uint64_t perPixel = 0;
    if (holdsWholePicture(shape)) {
        switch (shape.kind) {
        case LoaderKind::jpeg:
            // Two bytes a coefficient; subsampled colour has a quarter of them.
            perPixel = shape.chromaSubsampled ? 2 + (bands - 1) : 2 * bands;
            break;
        case LoaderKind::png: perPixel = bands * sample; break;
        case LoaderKind::gif: perPixel = 6; break;  // the frame, and its colours as the library reads them
        case LoaderKind::webp: perPixel = 8; break;  // the canvas and the frame before it
        case LoaderKind::heif: perPixel = 7 * sample + 1; break;  // decoded planes, then interleaved
        case LoaderKind::jxl: perPixel = 16; break;  // the decoder works in floating point
        case LoaderKind::dosFormat: perPixel = 12; break;  // 16-bit RGBA, then 8-bit
        default: break;
        }
    }
    return LOAD_BASE_BYTES + shape.inputBytes + perPixel * pixels + BYTES_PER_KEPT_PIXEL * shape.keptPixels;
}

std::string lessMemoryAdvice(const LoadShape& shape) {
    switch (shape.kind) {
    case LoaderKind::jpeg:
        if (shape.interlaced) return "save it as a baseline (not progressive) JPEG or scale it down first";
        break;
    case LoaderKind::png:
        if (shape.interlaced) return "save it without interlacing or scale it down first";
        break;
    case LoaderKind::gif:
    case LoaderKind::dosFormat: return "save it as a PNG or scale it down first";
    default: break;
    }
    return "scale it down first";
}

uint64_t loadMemoryShare() { return uint64_t(MEMORY_BOUND) - OWN_BYTES; }

LoadMemoryHold::LoadMemoryHold(uint64_t bytes) : bytes_(std::min(bytes, loadMemoryShare())) {
    std::unique_lock<std::mutex> lock(shareMutex);
    shareFreed.wait(lock, [this] { return shareUsed + bytes_ <= loadMemoryShare(); });
    shareUsed += bytes_;
}

// A hold that only grows frees nothing of the share: no waiter to wake.
bool LoadMemoryHold::growTo(uint64_t bytes) {
    bytes = std::max(bytes_, std::min(bytes, loadMemoryShare()));
    std::lock_guard<std::mutex> lock(shareMutex);
    if (shareUsed - bytes_ + bytes > loadMemoryShare()) return false;
    shareUsed += bytes - bytes_;
    bytes_ = bytes;
    return true;
}

LoadMemoryHold::~LoadMemoryHold() {
    {
        std::lock_guard<std::mutex> lock(shareMutex);
        shareUsed -= bytes_;
    }
    shareFreed.notify_all();
}
