// Reading a picture's bytes within the memory bound (image_input.h).
#include "tools/lib/image_input.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "tools/lib/picture_decode.h"

namespace {

void setError(std::string* error, const std::string& text) {
    if (error) *error = text;
}

// Reads on into `to` from byte `have` until `want` bytes are there or the
// input ends, a megabyte at most at a time: with pread from the file's
// offset `have` when `positioned`, else from where the stream is. False,
// with the reason, when a read fails.
bool readOn(int fd, bool positioned, uint8_t* to, size_t want, size_t& have, std::string* error) {
    while (have < want) {
        const size_t ask = std::min<size_t>(want - have, 1u << 20);
        const ssize_t got = positioned ? pread(fd, to + have, ask, off_t(have)) : read(fd, to + have, ask);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            setError(error, std::string("cannot read: ") + strerror(errno));
            return false;
        }
        if (got == 0) break;
        have += size_t(got);
    }
    return true;
}

}  // namespace

ImageInput::~ImageInput() {
    if (held_) munmap(held_, mapped_);
    if (ownsFd_) close(fd_);
}

LoadStatus ImageInput::open(const std::string& path, std::string* error) {
    standardInput_ = path == "-";
    if (standardInput_) {
        fd_ = STDIN_FILENO;
    } else {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) {
            setError(error, std::string("cannot open: ") + strerror(errno));
            return LoadStatus::cannotOpen;
        }
        ownsFd_ = true;
    }
    struct stat info;
    if (fstat(fd_, &info) != 0) {
        setError(error, std::string("cannot open: ") + strerror(errno));
        return LoadStatus::cannotOpen;
    }
    if (S_ISDIR(info.st_mode)) {
        setError(error, "cannot open: it is a folder");
        return LoadStatus::cannotOpen;
    }
    // Standard input redirected from a file is read as that file when it is
    // at its start; anything else on it is a stream.
    regular_ = S_ISREG(info.st_mode) && (!standardInput_ || lseek(fd_, 0, SEEK_CUR) == 0);
    const char* what = standardInput_ ? "standard input is empty" : "the file is empty";
    if (!regular_) {
        // Room for one byte past the bound, which tells a stream too long.
        if (!reserve(size_t(MAX_STREAM_BYTES) + 1, error)) return LoadStatus::cannotOpen;
        const LoadStatus status = readInto(START_BYTES, error);
        if (status != LoadStatus::ok) return status;
        startSize_ = heldSize_;
        memcpy(startBytes_, held_, startSize_);
        if (startSize_ == 0) {
            setError(error, what);
            return LoadStatus::badData;
        }
        return LoadStatus::ok;
    }
    fileSize_ = uint64_t(info.st_size);
    if (fileSize_ > MAX_INPUT_BYTES) {
        setError(error, "the file is " + withThousands(fileSize_) + " bytes; picexe reads pictures of at most " +
                            withThousands(MAX_INPUT_BYTES) + ": save it smaller first");
        return LoadStatus::tooLarge;
    }
    if (fileSize_ == 0) {
        setError(error, what);
        return LoadStatus::badData;
    }
    const size_t want = size_t(std::min<uint64_t>(fileSize_, START_BYTES));
    if (!readOn(fd_, true, startBytes_, want, startSize_, error)) return LoadStatus::cannotOpen;
    if (startSize_ == 0) {
        setError(error, what);
        return LoadStatus::badData;
    }
    return LoadStatus::ok;
}

bool ImageInput::reserve(size_t bytes, std::string* error) {
    void* mapping = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapping == MAP_FAILED) {
        setError(error, std::string("cannot read: ") + strerror(errno));
        return false;
    }
    held_ = static_cast<uint8_t*>(mapping);
    mapped_ = bytes;
    return true;
}

// Reads on into the mapping up to `limit` bytes in all, or to the end.
LoadStatus ImageInput::readInto(size_t limit, std::string* error) {
    return readOn(fd_, regular_, held_, limit, heldSize_, error) ? LoadStatus::ok : LoadStatus::cannotOpen;
}

LoadStatus ImageInput::readRest(std::string* error) {
    if (regular_) return LoadStatus::ok;
    const LoadStatus status = readInto(mapped_, error);
    if (status != LoadStatus::ok) return status;
    if (heldSize_ > MAX_STREAM_BYTES) {
        setError(error, "more than " + withThousands(MAX_STREAM_BYTES) +
                            " bytes, as much as picexe holds of a stream in memory: give it as a file instead");
        return LoadStatus::tooLarge;
    }
    return LoadStatus::ok;
}

void ImageInput::releaseHeldFile() {
    if (!regular_ || !held_) return;
    munmap(held_, mapped_);
    held_ = nullptr;
    mapped_ = 0;
    heldSize_ = 0;
}

LoadStatus ImageInput::holdWhole(std::string* error) {
    if (!regular_ || held_) return LoadStatus::ok;
    if (!reserve(size_t(fileSize_), error)) return LoadStatus::cannotOpen;
    return readInto(mapped_, error);
}
