// Reading a self-executing picture for the picexe commands.
#include "tools/picexe/picture_input.h"

#include <stdio.h>
#include <sys/stat.h>

#include "tools/picexe/exit_codes.h"

void readPictureOrFail(const std::string& path, std::vector<uint8_t>& bytes, PictureFile& picture) {
    struct stat status;
    if (stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
        uint64_t(status.st_size) > MAX_PICTURE_FILE_BYTES) {
        failCommand(EXIT_BAD_DATA, path + ": " + std::to_string(status.st_size) +
                                       " bytes is more than a DOS executable header can describe");
    }
    std::string error;
    if (path == "-") {
        // Standard input, read to its end (at most one byte past the largest
        // picture, which is then refused below).
        bytes.clear();
        uint8_t buffer[65536];
        size_t n;
        while (bytes.size() <= MAX_PICTURE_FILE_BYTES && (n = fread(buffer, 1, sizeof buffer, stdin)) > 0) {
            bytes.insert(bytes.end(), buffer, buffer + n);
        }
        if (ferror(stdin)) failCommand(EXIT_NO_INPUT, "cannot read standard input");
    } else if (!readFileBytes(path, bytes, &error)) {
        failCommand(EXIT_NO_INPUT, error);
    }
    if (bytes.size() > MAX_PICTURE_FILE_BYTES) {
        failCommand(EXIT_BAD_DATA, path + ": more bytes than a DOS executable header can describe");
    }
    if (!parsePictureFile(bytes, picture, &error)) failCommand(EXIT_BAD_DATA, path + ": " + error);
}
