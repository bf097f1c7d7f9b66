// Writing BMP, PCX and TGA test pictures (dos_format_writer.h).
#include "tests/support/dos_format_writer.h"

#include <algorithm>
#include <map>

#include "tools/lib/picture_file.h"

namespace {

void put16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

uint32_t pixelAt(const TestImage& image, int x, int y) {
    const uint8_t* p = &image.rgb[(size_t(y) * size_t(image.width) + size_t(x)) * 3];
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

// The picture's colours, each with its index, in the order first met.
std::map<uint32_t, uint8_t> paletteOf(const TestImage& image, std::vector<uint32_t>& colours) {
    std::map<uint32_t, uint8_t> index;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const uint32_t c = pixelAt(image, x, y);
            if (index.count(c) == 0 && colours.size() < 256) {
                index[c] = uint8_t(colours.size());
                colours.push_back(c);
            }
        }
    }
    return index;
}

}  // namespace

std::vector<uint8_t> bmpFile(const TestImage& image, int bits) {
    std::vector<uint32_t> colours;
    const std::map<uint32_t, uint8_t> index = paletteOf(image, colours);
    const uint32_t paletteBytes = bits == 8 ? 256 * 4 : 0;
    const uint32_t rowBytes = (uint32_t(image.width) * uint32_t(bits) / 8 + 3) & ~3u;
    const uint32_t dataOffset = 14 + 40 + paletteBytes;
    std::vector<uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    put32(out, dataOffset + rowBytes * uint32_t(image.height));
    put32(out, 0);
    put32(out, dataOffset);
    put32(out, 40);
    put32(out, uint32_t(image.width));
    put32(out, uint32_t(image.height));
    put16(out, 1);
    put16(out, uint32_t(bits));
    put32(out, 0);  // not compressed
    put32(out, rowBytes * uint32_t(image.height));
    put32(out, 2835);
    put32(out, 2835);
    put32(out, bits == 8 ? 256 : 0);
    put32(out, 0);
    if (bits == 8) {
        for (int i = 0; i < 256; ++i) {
            const uint32_t c = i < int(colours.size()) ? colours[size_t(i)] : 0;
            out.push_back(uint8_t(c));
            out.push_back(uint8_t(c >> 8));
            out.push_back(uint8_t(c >> 16));
            out.push_back(0);
        }
    }
    for (int y = image.height - 1; y >= 0; --y) {
        const size_t start = out.size();
        for (int x = 0; x < image.width; ++x) {
            const uint32_t c = pixelAt(image, x, y);
            if (bits == 8) {
                out.push_back(index.at(c));
            } else {
                out.push_back(uint8_t(c));
                out.push_back(uint8_t(c >> 8));
                out.push_back(uint8_t(c >> 16));
            }
        }
        out.resize(start + rowBytes, 0);
    }
    return out;
}

std::vector<uint8_t> pcxFile(const TestImage& image, int planes) {
    std::vector<uint32_t> colours;
    const std::map<uint32_t, uint8_t> index = paletteOf(image, colours);
    const uint32_t lineBytes = (uint32_t(image.width) + 1) & ~1u;
    std::vector<uint8_t> out(128, 0);
    out[0] = 0x0A;
    out[1] = 5;  // version 3.0, with a palette
    out[2] = 1;  // run-length coded
    out[3] = 8;
    out[8] = uint8_t(image.width - 1);
    out[9] = uint8_t((image.width - 1) >> 8);
    out[10] = uint8_t(image.height - 1);
    out[11] = uint8_t((image.height - 1) >> 8);
    out[12] = 72;
    out[14] = 72;
    out[65] = uint8_t(planes);
    out[66] = uint8_t(lineBytes);
    out[67] = uint8_t(lineBytes >> 8);
    out[68] = 1;
    for (int y = 0; y < image.height; ++y) {
        for (int plane = 0; plane < planes; ++plane) {
            std::vector<uint8_t> line(lineBytes, 0);
            for (int x = 0; x < image.width; ++x) {
                const uint32_t c = pixelAt(image, x, y);
                line[size_t(x)] = planes == 1 ? index.at(c) : uint8_t(c >> (16 - 8 * plane));
            }
            // PCX's run-length code is the one of our own pictures' lines.
            const std::vector<uint8_t> code = runLengthEncodeLine(line.data(), line.size());
            out.insert(out.end(), code.begin(), code.end());
        }
    }
    if (planes == 1) {
        out.push_back(0x0C);
        for (int i = 0; i < 256; ++i) {
            const uint32_t c = i < int(colours.size()) ? colours[size_t(i)] : 0;
            out.push_back(uint8_t(c >> 16));
            out.push_back(uint8_t(c >> 8));
            out.push_back(uint8_t(c));
        }
    }
    return out;
}

std::vector<uint8_t> tgaFile(const TestImage& image, bool runLength) {
    std::vector<uint8_t> out(18, 0);
    out[2] = runLength ? 10 : 2;
    out[12] = uint8_t(image.width);
    out[13] = uint8_t(image.width >> 8);
    out[14] = uint8_t(image.height);
    out[15] = uint8_t(image.height >> 8);
    out[16] = 24;
    out[17] = 0x20;  // top row first
    auto putPixel = [&out](uint32_t c) {
        out.push_back(uint8_t(c));
        out.push_back(uint8_t(c >> 8));
        out.push_back(uint8_t(c >> 16));
    };
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width;) {
            const uint32_t c = pixelAt(image, x, y);
            if (!runLength) {
                putPixel(c);
                ++x;
                continue;
            }
            // Runs within the row, as writers commonly keep them.
            int run = 1;
            while (x + run < image.width && run < 128 && pixelAt(image, x + run, y) == c) ++run;
            out.push_back(uint8_t(0x80 | (run - 1)));
            putPixel(c);
            x += run;
        }
    }
    return out;
}
