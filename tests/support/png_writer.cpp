// Test PNGs through libpng's writer.
#include "tests/support/png_writer.h"

#include <setjmp.h>
#include <stdio.h>

#include <png.h>

namespace {

int channelsOf(int colorType) {
    switch (colorType) {
    case PNG_COLOR_TYPE_GRAY: return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    // Palette pictures come here: one index a pixel.
    default: return 1;
    }
}

// One row packed at the PNG's bit depth, most significant bits first.
std::vector<uint8_t> packRow(const TestPng& png, int y) {
    const int channels = channelsOf(png.colorType);
    const size_t samples = size_t(png.width) * channels;
    const uint16_t* in = png.samples.data() + size_t(y) * samples;
    std::vector<uint8_t> row;
    // PNG stores 16-bit samples high byte first: 0x1234 becomes 0x12, 0x34.
    if (png.bitDepth == 16) {
        for (size_t i = 0; i < samples; ++i) {
            row.push_back(uint8_t(in[i] >> 8));
            row.push_back(uint8_t(in[i]));
        }
    } else if (png.bitDepth == 8) {
        for (size_t i = 0; i < samples; ++i) row.push_back(uint8_t(in[i]));
    } else {
        // Rounded up to whole bytes: 5 samples of 2 bits are 10 bits, so 2 bytes. The spare bits
        // stay 0.
        row.assign((samples * png.bitDepth + 7) / 8, 0);
        for (size_t i = 0; i < samples; ++i) {
            const size_t bit = i * png.bitDepth;
            // At depth 2, sample 1 starts at bit 2 and is shifted by 8 - 2 - 2 = 4. A sample must
            // fit its depth, or it spills into its neighbour's bits.
            row[bit / 8] |= uint8_t(in[i] << (8 - png.bitDepth - bit % 8));
        }
    }
    return row;
}

}  // namespace

bool writeTestPng(const std::string& path, const TestPng& png) {
    FILE* file = fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(writer);
    std::vector<std::vector<uint8_t>> rows;
    std::vector<png_bytep> pointers;
    std::vector<png_color> entries;
    // libpng reports an error by jumping back to this point, where setjmp then returns nonzero.
    // The vectors are declared above it so that the jump skips over none of their constructions.
    if (setjmp(png_jmpbuf(writer))) {
        png_destroy_write_struct(&writer, &info);
        fclose(file);
        return false;
    }
    png_init_io(writer, file);
    png_set_IHDR(writer, info, uint32_t(png.width), uint32_t(png.height), png.bitDepth, png.colorType,
                 png.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (png.colorType == PNG_COLOR_TYPE_PALETTE) {
        // An incomplete last entry is dropped: 7 bytes give 2 entries.
        for (size_t i = 0; i + 2 < png.palette.size(); i += 3) {
            entries.push_back(png_color{png.palette[i], png.palette[i + 1], png.palette[i + 2]});
        }
        png_set_PLTE(writer, info, entries.data(), int(entries.size()));
        // The alphas may be fewer than the palette entries; PNG takes the rest as opaque.
        if (!png.alphas.empty()) {
            png_set_tRNS(writer, info, png.alphas.data(), int(png.alphas.size()), nullptr);
        }
    }
    for (int y = 0; y < png.height; ++y) rows.push_back(packRow(png, y));
    for (auto& row : rows) pointers.push_back(row.data());
    // libpng keeps only these pointers, so `rows` and `pointers` must both live until
    // png_write_png is done.
    png_set_rows(writer, info, pointers.data());
    // The identity transform leaves samples unpacked or swapped by nobody else, so packRow must
    // already deliver the file's own layout.
    png_write_png(writer, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&writer, &info);
    // Closing flushes the last buffered bytes, so a failure there counts as not written.
    return fclose(file) == 0;
}

bool writeRgbPng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb) {
    TestPng png;
    png.width = width;
    png.height = height;
    png.colorType = PNG_COLOR_TYPE_RGB;
    // Widens each byte to a 16-bit sample; packRow narrows it again at the default depth of 8.
    png.samples.assign(rgb.begin(), rgb.end());
    return writeTestPng(path, png);
}
