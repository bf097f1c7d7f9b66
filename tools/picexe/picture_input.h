// Reading a self-executing picture for the picexe commands.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "tools/lib/picture_file.h"

// The largest file a DOS header can describe: 65535 pages of 512 bytes.
enum : uint64_t { MAX_PICTURE_FILE_BYTES = 65535ull * 512 };

// Reads `path` ("-": standard input) as a self-executing picture's bytes:
// a file, FIFO or device is read to its end or to one byte past
// MAX_PICTURE_FILE_BYTES, never further; a failure ends the command (66
// when it cannot be read, 65 when it is larger than a picture can be).
void readPictureBytesOrFail(const std::string& path, std::vector<uint8_t>& bytes);

// Reads and takes apart the picture at `path` ("-": standard input); a
// failure ends the command
// (66 when the file cannot be read, 65 when it is no self-executing
// picture or larger than MAX_PICTURE_FILE_BYTES).
void readPictureOrFail(const std::string& path, std::vector<uint8_t>& bytes, PictureFile& picture);
