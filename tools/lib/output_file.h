// Writing the files the host tools make, without ever destroying what the
// output path names or leaving half a file behind.
//
//   "-"                   standard output, refused when it is a terminal
//   /dev/stdout, /dev/fd/N, /proc/self/fd/N
//                         that descriptor, written through
//   a device, FIFO or socket (also behind symlinks)
//                         opened and written through, never replaced
//   a symlink to a file   the file it leads to is replaced, the link stays
//   a regular file or a new name
//                         a temporary file in the same folder, flushed to
//                         the disk and renamed over the name once every
//                         byte is written; an existing file's permissions
//                         are kept. A write-protected file is replaced only
//                         when the caller says so (--force).
//
// Terminals are refused everywhere: the tools write binary files. The
// temporary file exists from open() on, so an unwritable output is found
// before the work, and it is removed when the command fails or is
// interrupted (tools/lib/interrupt_cleanup.h).
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "tools/lib/interrupt_cleanup.h"

// Which existing files open() may replace.
enum class Replace {
    writable,  // any but a write-protected one (the default)
    any,       // write-protected ones too (--force)
    nothing,   // none: a name picexe chose itself must be free, until the rename too
};

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Finds out how `path` is written and prepares it. False, with *error
    // "cannot write PATH: why", when it cannot be or `replace` forbids it.
    bool open(const std::string& path, std::string* error, Replace replace = Replace::writable);
    // Writes `bytes` and puts them in place; the object is done after it.
    bool commit(const std::vector<uint8_t>& bytes, std::string* error);
    // Drops the temporary file, if any; a device or stream is left as it is.
    void abandon();

    // True when the output is standard output (then summaries go to
    // standard error, so as not to mix with the bytes).
    bool toStandardOutput() const { return standardOutput_; }

private:
    bool fail(const std::string& why, std::string* error);

    std::string path_;       // as given, for messages
    std::string target_;     // the name a rename puts the bytes under
    std::string temporary_;  // empty when written through
    Replace replace_ = Replace::writable;
    int fd_ = -1;
    bool ownsFd_ = false;
    bool standardOutput_ = false;
    CleanupHandle cleanup_;
};

// open() and commit() in one.
bool writeOutputFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error,
                     Replace replace = Replace::writable);
