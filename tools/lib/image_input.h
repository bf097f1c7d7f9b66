// The bytes of a picture that picexe loads: a regular file is read where it
// lies, as the loader asks for it; standard input, a FIFO or a device is
// held in memory, up to MAX_STREAM_BYTES, and refused beyond that without
// holding more.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "tools/lib/image_load.h"

class ImageInput {
public:
    ImageInput() = default;
    ImageInput(const ImageInput&) = delete;
    ImageInput& operator=(const ImageInput&) = delete;
    ~ImageInput();

    // Opens `path` ("-": standard input) and reads its first bytes (start()).
    // A folder, an empty input and a file beyond MAX_INPUT_BYTES are refused.
    LoadStatus open(const std::string& path, std::string* error);

    // The first bytes, at most START_BYTES: enough to tell the kind.
    const uint8_t* start() const { return startBytes_; }
    size_t startSize() const { return startSize_; }

    // Reads the rest of a stream into memory, at most MAX_STREAM_BYTES in
    // all. Nothing to do for a regular file.
    LoadStatus readRest(std::string* error);

    // Reads a regular file whole into memory, for loaders that read from
    // memory only. Nothing to do for a stream, which is held already.
    LoadStatus holdWhole(std::string* error);

    // Gives back what holdWhole read of a regular file, so that its memory
    // is free before the load's share of the bound is; holdWhole reads it
    // again if asked. A stream's bytes are the input itself and stay.
    void releaseHeldFile();

    // The whole input in memory (after readRest or holdWhole), or nullptr.
    const uint8_t* heldBytes() const { return held_; }
    size_t heldSize() const { return heldSize_; }

    // The open regular file, read from its start by whoever reads it;
    // -1 for a stream.
    int fileDescriptor() const { return regular_ ? fd_ : -1; }
    // The input's size in bytes: the regular file's, or what is held.
    uint64_t size() const { return regular_ ? fileSize_ : heldSize_; }

    enum : size_t { START_BYTES = 65536 };

private:
    // Reserves `bytes` for held_ (reserved, not taken: only the pages that
    // are read take memory). False, with the reason, when it cannot.
    bool reserve(size_t bytes, std::string* error);
    LoadStatus readInto(size_t limit, std::string* error);

    int fd_ = -1;
    bool ownsFd_ = false;
    bool regular_ = false;
    bool standardInput_ = false;
    uint64_t fileSize_ = 0;
    uint8_t startBytes_[START_BYTES];
    size_t startSize_ = 0;
    // A mapping of `mapped_` bytes reserved for the whole input, of which
    // the first `heldSize_` are read: only those take memory.
    uint8_t* held_ = nullptr;
    size_t mapped_ = 0;
    size_t heldSize_ = 0;
};
