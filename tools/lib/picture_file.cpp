// Writing and reading self-executing pictures.
#include "tools/lib/picture_file.h"

#include <stdio.h>
#include <string.h>
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace {

const uint8_t kDosHeaderTail[6] = {0x01, 0x00, 0xFB, 0x20, 0x72, 0x6A};

void putWord(std::vector<uint8_t>& bytes, size_t at, uint16_t value) {
    bytes[at] = value & 0xFF;
    bytes[at + 1] = value >> 8;
}

uint16_t getWord(const std::vector<uint8_t>& bytes, size_t at) {
    return uint16_t(bytes[at] | (bytes[at + 1] << 8));
}

int planeLineBytes(const PictureSpec& spec) { return (spec.width + 7) / 8; }

}  // namespace

std::vector<uint8_t> runLengthEncodeLine(const uint8_t* bytes, size_t count) {
    std::vector<uint8_t> code;
    size_t i = 0;
    while (i < count) {
        uint8_t value = bytes[i];
        size_t run = 1;
        while (i + run < count && run < 63 && bytes[i + run] == value) ++run;
        if (run == 1 && value < 0xC0) {
            code.push_back(value);
        } else {
            code.push_back(uint8_t(0xC0 | run));
            code.push_back(value);
        }
        i += run;
    }
    return code;
}

int headerBytesPerLine(const PictureSpec& spec) {
    if (spec.bytesPerLine >= 0) return spec.bytesPerLine;
    if (spec.bitsPerPixel == 1) return planeLineBytes(spec);
    if (spec.bitsPerPixel > 4) return spec.width;
    return planeLineBytes(spec);
}

std::vector<uint8_t> lineBytes(const PictureSpec& spec, int y) {
    const uint8_t* row = spec.pixels.data() + size_t(y) * spec.width;
    std::vector<uint8_t> bytes;
    if (spec.bitsPerPixel > 4) {
        bytes.assign(row, row + spec.width);
        bytes.resize(std::max(0, headerBytesPerLine(spec)), 0);
        return bytes;
    }
    int planes = spec.bitsPerPixel == 1 ? 1 : spec.bitsPerPixel;
    int perPlane = spec.bitsPerPixel == 1 ? std::max(0, headerBytesPerLine(spec)) : planeLineBytes(spec);
    bytes.assign(size_t(perPlane) * planes, 0);
    for (int plane = 0; plane < planes; ++plane) {
        uint8_t* out = bytes.data() + size_t(plane) * perPlane;
        for (int x = 0; x < spec.width && x / 8 < perPlane; ++x) {
            if ((row[x] >> plane) & 1) out[x / 8] |= uint8_t(0x80 >> (x % 8));
        }
    }
    return bytes;
}

std::vector<uint8_t> encodePictureData(const PictureSpec& spec) {
    std::vector<uint8_t> data;
    int planes = (spec.bitsPerPixel >= 2 && spec.bitsPerPixel <= 4) ? spec.bitsPerPixel : 1;
    for (int y = 0; y < spec.height; ++y) {
        std::vector<uint8_t> line = lineBytes(spec, y);
        if (!spec.runLength) {
            data.insert(data.end(), line.begin(), line.end());
            continue;
        }
        size_t perPlane = line.size() / planes;
        for (int plane = 0; plane < planes; ++plane) {
            std::vector<uint8_t> code = runLengthEncodeLine(line.data() + plane * perPlane, perPlane);
            data.insert(data.end(), code.begin(), code.end());
        }
    }
    return data;
}

PictureHeader makeHeader(const PictureSpec& spec) {
    PictureHeader header{};
    header.signature = PICTURE_SIGNATURE;
    header.versionMajor = PICTURE_VERSION_MAJOR;
    header.versionMinor = PICTURE_VERSION_MINOR;
    header.dataOffset = IMAGE_DATA_OFFSET;
    header.width = int16_t(spec.width);
    header.height = int16_t(spec.height);
    header.bytesPerLine = int16_t(headerBytesPerLine(spec));
    header.bitsPerPixel = int16_t(spec.bitsPerPixel);
    header.encoding = spec.runLength ? ENCODING_RUN_LENGTH : ENCODING_STORED;
    strncpy(header.creatorText, spec.creator.c_str(), CREATOR_TEXT_BYTES - 1);
    return header;
}

std::vector<uint8_t> hostViewerImage() {
    std::vector<uint8_t> image(VIEWER_IMAGE_BYTES, 0);
    image[0] = 0xE9;  // near jump to the entry, which the host model does not use
    putWord(image, 1, IMAGE_VIEWER_OFFSET - 3);
    PictureHeader header{};
    header.signature = PICTURE_SIGNATURE;
    header.versionMajor = PICTURE_VERSION_MAJOR;
    header.versionMinor = PICTURE_VERSION_MINOR;
    header.dataOffset = IMAGE_DATA_OFFSET;
    memcpy(image.data() + IMAGE_HEADER_OFFSET, &header, sizeof header);
    return image;
}

void dosSizeFields(uint32_t fileBytes, uint16_t& lastPageBytes, uint16_t& pages) {
    lastPageBytes = uint16_t(fileBytes % 512);
    pages = uint16_t((fileBytes + 511) / 512);
}

std::vector<uint8_t> buildPictureFile(const std::vector<uint8_t>& viewerImage, const PictureHeader& header,
                                      const std::array<uint8_t, 768>& palette, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> file(DOS_HEADER_BYTES, 0);
    file[0] = 'M';
    file[1] = 'Z';
    putWord(file, 0x06, 0);       // relocation entries
    putWord(file, 0x08, 0x20);    // header paragraphs
    putWord(file, 0x0A, 0);       // extra paragraphs needed
    putWord(file, 0x0C, 0xFFFF);  // extra paragraphs wanted
    putWord(file, 0x0E, (IMAGE_STACK_OFFSET + 15) / 16);  // SS
    putWord(file, 0x10, IMAGE_STACK_BYTES);                // SP
    putWord(file, 0x12, 0);
    putWord(file, 0x14, 0);       // IP
    putWord(file, 0x16, 0);       // CS
    putWord(file, 0x18, 0x22);    // relocation table offset
    putWord(file, 0x1A, 0);
    memcpy(file.data() + 0x1C, kDosHeaderTail, sizeof kDosHeaderTail);

    std::vector<uint8_t> image(viewerImage.begin(), viewerImage.end());
    image.resize(VIEWER_IMAGE_BYTES, 0);
    memcpy(image.data() + IMAGE_HEADER_OFFSET, &header, sizeof header);
    memcpy(image.data() + IMAGE_PALETTE_OFFSET, palette.data(), PALETTE_BYTES);
    file.insert(file.end(), image.begin(), image.end());
    file.insert(file.end(), data.begin(), data.end());

    uint16_t lastPage, pages;
    dosSizeFields(uint32_t(file.size()), lastPage, pages);
    putWord(file, 0x02, lastPage);
    putWord(file, 0x04, pages);
    return file;
}

std::vector<uint8_t> buildPictureFile(const std::vector<uint8_t>& viewerImage, const PictureSpec& spec) {
    return buildPictureFile(viewerImage, makeHeader(spec), spec.palette, encodePictureData(spec));
}

std::vector<uint8_t> buildPictureFile(const PictureSpec& spec) {
    return buildPictureFile(hostViewerImage(), spec);
}

bool parsePictureFile(const std::vector<uint8_t>& file, PictureFile& picture, std::string* error) {
    auto fail = [&](const char* message) {
        if (error) *error = message;
        return false;
    };
    if (file.size() < 2 || file[0] != 'M' || file[1] != 'Z') return fail("not a DOS executable (no MZ signature)");
    if (file.size() < DOS_HEADER_BYTES + IMAGE_DATA_OFFSET)
        return fail("too short for a self-executing picture");
    if (getWord(file, 0x08) != 0x20) return fail("DOS header size is not 512 bytes");
    memcpy(&picture.header, file.data() + DOS_HEADER_BYTES + IMAGE_HEADER_OFFSET, sizeof picture.header);
    memcpy(picture.palette.data(), file.data() + DOS_HEADER_BYTES + IMAGE_PALETTE_OFFSET, PALETTE_BYTES);
    picture.data.assign(file.begin() + DOS_HEADER_BYTES + IMAGE_DATA_OFFSET, file.end());
    picture.lastPageBytes = getWord(file, 0x02);
    picture.pages = getWord(file, 0x04);
    picture.fileBytes = uint32_t(file.size());
    return true;
}

bool viewerImageFromFile(const std::vector<uint8_t>& file, std::vector<uint8_t>& image, std::string* error) {
    PictureFile picture;
    if (!parsePictureFile(file, picture, error)) return false;
    image.assign(file.begin() + DOS_HEADER_BYTES, file.begin() + DOS_HEADER_BYTES + IMAGE_DATA_OFFSET);
    return true;
}

bool readFileBytes(const std::string& path, std::vector<uint8_t>& bytes, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot open " + path + ": " + strerror(errno);
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        if (error) *error = "cannot read " + path;
        return false;
    }
    return true;
}

