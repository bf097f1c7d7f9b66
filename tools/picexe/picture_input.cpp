// Reading a self-executing picture for the picexe commands.
#include "tools/picexe/picture_input.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tools/picexe/exit_codes.h"

void readPictureBytesOrFail(const std::string& path, std::vector<uint8_t>& bytes) {
    const bool standardInput = path == "-";
    const std::string name = standardInput ? "standard input" : path;
    const int fd = standardInput ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) failCommand(EXIT_NO_INPUT, "cannot open " + path + ": " + strerror(errno));
    struct FdCloser {
        int fd;
        bool owned;
        ~FdCloser() {
            if (owned) close(fd);
        }
    } closer{fd, !standardInput};
    struct stat status;
    if (fstat(fd, &status) != 0) failCommand(EXIT_NO_INPUT, "cannot read " + name + ": " + strerror(errno));
    if (S_ISDIR(status.st_mode)) failCommand(EXIT_NO_INPUT, "cannot read " + name + ": it is a folder");
    if (S_ISREG(status.st_mode) && uint64_t(status.st_size) > MAX_PICTURE_FILE_BYTES) {
        failCommand(EXIT_BAD_DATA, name + ": " + std::to_string(status.st_size) +
                                       " bytes is more than a DOS executable header can describe");
    }
    // Whatever it is (a file, a FIFO, a device), at most one byte past the
    // largest picture is read; that byte is refused below.
    bytes.clear();
    uint8_t buffer[65536];
    while (bytes.size() <= MAX_PICTURE_FILE_BYTES) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) failCommand(EXIT_NO_INPUT, "cannot read " + name + ": " + strerror(errno));
        if (got == 0) break;
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    if (bytes.size() > MAX_PICTURE_FILE_BYTES) {
        failCommand(EXIT_BAD_DATA, name + ": more bytes than a DOS executable header can describe");
    }
}

void readPictureOrFail(const std::string& path, std::vector<uint8_t>& bytes, PictureFile& picture) {
    readPictureBytesOrFail(path, bytes);
    std::string error;
    if (!parsePictureFile(bytes, picture, &error)) failCommand(EXIT_BAD_DATA, path + ": " + error);
}
