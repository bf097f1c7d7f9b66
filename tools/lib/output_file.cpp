// Output files: see output_file.h for the kinds of path and what each gets.
#include "tools/lib/output_file.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace {

// The descriptor that /dev/stdout, /dev/fd/N or /proc/self/fd/N names, or
// -1. Opening those names anew would give a fresh open file: one that
// truncates a file the shell opened for appending, or none at all for a pipe.
int descriptorName(const std::string& path) {
    if (path == "/dev/stdout") return 1;
    if (path == "/dev/stderr") return 2;
    for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        const size_t length = strlen(prefix);
        if (path.compare(0, length, prefix) != 0 || path.size() == length) continue;
        int fd = 0;
        for (size_t i = length; i < path.size(); ++i) {
            if (path[i] < '0' || path[i] > '9' || fd > 100000) return -1;
            fd = fd * 10 + (path[i] - '0');
        }
        return fd;
    }
    return -1;
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Follows a chain of symlinks to the name it ends at, which may not exist
// yet (a link to a file still to be made). False for a loop.
bool followLinks(const std::string& path, std::string& target) {
    target = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat status;
        if (lstat(target.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return true;
        char buffer[PATH_MAX];
        const ssize_t length = readlink(target.c_str(), buffer, sizeof buffer - 1);
        if (length < 0) return false;
        const std::string link(buffer, size_t(length));
        target = link[0] == '/' ? link : folderOf(target) + "/" + link;
    }
    errno = ELOOP;
    return false;
}

// The pattern of the temporary file beside `target`: its name and
// .tmpXXXXXX, the name cut short where the whole would not fit in a folder
// entry.
std::string temporaryPattern(const std::string& target) {
    static const char SUFFIX[] = ".tmpXXXXXX";
    const size_t slash = target.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t room = NAME_MAX - (sizeof SUFFIX - 1);
    return target.substr(0, nameStart + std::min(target.size() - nameStart, room)) + SUFFIX;
}

// The mode a new file gets: 0666 less the process's umask. umask() can only
// be read by setting it, which would change it for every thread that makes
// a file meanwhile; the kernel tells it in /proc/self/status instead.
mode_t newFileMode() {
    static const mode_t mask = [] {
        mode_t found = 022;
        if (FILE* status = fopen("/proc/self/status", "re")) {
            char line[256];
            unsigned value = 0;
            while (fgets(line, sizeof line, status)) {
                if (sscanf(line, "Umask: %o", &value) == 1) {
                    found = mode_t(value & 0777);
                    break;
                }
            }
            fclose(status);
        }
        return found;
    }();
    return 0666 & ~mask;
}

// A file that the caller may not write, or that nobody may (mode 0444: the
// superuser could, but the owner said no). A rename would replace it all
// the same, since only the folder's permissions count for that.
bool writeProtected(const std::string& path, const struct stat& status) {
    return (status.st_mode & 0222) == 0 || faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0;
}

bool writeAll(int fd, const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

const char* TERMINAL_REFUSED = "it is a terminal; redirect it to a file or a pipe";
const char* EXISTS_REFUSED = "it exists already (--force replaces it)";

// Renames `from` to `to`. With `keepExisting` only while nothing has that
// name: a file made there since open() (by another picexe, say) stays, and
// errno is EEXIST.
bool putInPlace(const std::string& from, const std::string& to, bool keepExisting) {
    if (!keepExisting) return rename(from.c_str(), to.c_str()) == 0;
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without that rename: a new hard link is as exclusive.
    if (link(from.c_str(), to.c_str()) != 0) return false;
    unlink(from.c_str());
    return true;
}

}  // namespace

OutputFile::~OutputFile() { abandon(); }

bool OutputFile::fail(const std::string& why, std::string* error) {
    if (error) *error = "cannot write " + (path_ == "-" ? std::string("to standard output") : path_) + ": " + why;
    abandon();
    return false;
}

bool OutputFile::open(const std::string& path, std::string* error, Replace replace) {
    abandon();
    path_ = path;
    replace_ = replace;
    standardOutput_ = false;
    if (path.empty()) return fail("no file name", error);
    const int named = path == "-" ? 1 : descriptorName(path);
    if (named >= 0) {
        struct stat status;
        if (fstat(named, &status) != 0) return fail(strerror(errno), error);
        if (isatty(named)) return fail(TERMINAL_REFUSED, error);
        fd_ = named;
        standardOutput_ = named == 1;
        return true;
    }

    struct stat status;
    if (replace == Replace::nothing && lstat(path.c_str(), &status) == 0) {
        return fail(EXISTS_REFUSED, error);
    }
    if (stat(path.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode)) return fail("it is a folder", error);
        if (S_ISREG(status.st_mode) && replace != Replace::any && writeProtected(path, status)) {
            return fail("it is write-protected (--force replaces it)", error);
        }
        if (!S_ISREG(status.st_mode)) {
            // A device, FIFO or socket: written through, never replaced. A
            // FIFO blocks here until someone reads it.
            fd_ = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            if (fd_ < 0) return fail(strerror(errno), error);
            ownsFd_ = true;
            if (isatty(fd_)) return fail(TERMINAL_REFUSED, error);
            return true;
        }
    } else if (errno != ENOENT) {
        return fail(strerror(errno), error);
    }

    if (!followLinks(path, target_)) return fail(strerror(errno), error);
    std::string pattern = temporaryPattern(target_);
    int saved = EINTR;
    {
        // No signal between making the file and registering it for
        // removal, in this thread or another.
        CreationWindow window;
        if (window.open()) {
            fd_ = mkostemp(pattern.data(), O_CLOEXEC);
            saved = errno;
            if (fd_ >= 0) cleanup_ = removeOnInterrupt(pattern);
        }
    }
    if (fd_ < 0) return fail(strerror(saved), error);
    ownsFd_ = true;
    temporary_ = std::move(pattern);
    // An existing file keeps its permissions (and its owner, where allowed).
    if (stat(target_.c_str(), &status) == 0) {
        fchmod(fd_, status.st_mode & 07777);
        if (fchown(fd_, status.st_uid, status.st_gid) != 0) {
            // Not the owner: the file becomes ours, as any rewrite makes it.
        }
    } else {
        fchmod(fd_, newFileMode());
    }
    return true;
}

bool OutputFile::commit(const std::vector<uint8_t>& bytes, std::string* error) {
    if (fd_ < 0) return fail("not open", error);
    if (!writeAll(fd_, bytes)) return fail(strerror(errno), error);
    // The bytes on the disk before the name leads to them: after a crash
    // the name holds the old file or the new one, never an empty one.
    if (!temporary_.empty() && fsync(fd_) != 0) return fail(strerror(errno), error);
    if (ownsFd_) {
        const int fd = fd_;
        fd_ = -1;
        ownsFd_ = false;
        if (close(fd) != 0) return fail(strerror(errno), error);
    } else {
        fd_ = -1;
    }
    if (!temporary_.empty()) {
        if (!putInPlace(temporary_, target_, replace_ == Replace::nothing)) {
            return fail(errno == EEXIST ? EXISTS_REFUSED : strerror(errno), error);
        }
        temporary_.clear();
        cleanup_.release();
    }
    return true;
}

void OutputFile::abandon() {
    if (ownsFd_ && fd_ >= 0) close(fd_);
    fd_ = -1;
    ownsFd_ = false;
    if (!temporary_.empty()) unlink(temporary_.c_str());
    temporary_.clear();
    cleanup_.release();
}

bool writeOutputFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error,
                     Replace replace) {
    OutputFile output;
    return output.open(path, error, replace) && output.commit(bytes, error);
}
