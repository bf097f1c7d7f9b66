// The PCX file of a picture (bench/pcx_file.h).
#include "bench/pcx_file.h"

#include <string.h>

namespace {
void put16(uint8_t* at, int value) {
    at[0] = uint8_t(value & 0xFF);
    at[1] = uint8_t(value >> 8);
}
}  // namespace

std::vector<uint8_t> pcxFile(const PictureSpec& spec) {
    const bool planar = spec.bitsPerPixel == 4;
    std::vector<uint8_t> file(128, 0);
    file[0] = 0x0A;  // PCX
    file[1] = 5;     // version: a 256-colour palette may follow
    file[2] = 1;     // run-length coded
    file[3] = planar ? 1 : 8;
    put16(&file[8], spec.width - 1);
    put16(&file[10], spec.height - 1);
    put16(&file[12], 72);
    put16(&file[14], 72);
    if (planar) memcpy(&file[16], spec.palette.data(), 48);
    file[65] = planar ? 4 : 1;
    put16(&file[66], headerBytesPerLine(spec));
    put16(&file[68], 1);  // colour palette
    std::vector<uint8_t> data = encodePictureData(spec);
    file.insert(file.end(), data.begin(), data.end());
    if (!planar) {
        file.push_back(0x0C);
        file.insert(file.end(), spec.palette.begin(), spec.palette.end());
    }
    return file;
}
