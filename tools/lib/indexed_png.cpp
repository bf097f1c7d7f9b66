// Indexed PNG output through libpng: what `picexe extract` writes.
//
// libpng reports errors by longjmp. Every C++ object that lives across a
// png_* call is declared before the setjmp in the same function, so the jump
// never skips a destructor: it only unwinds libpng's own frames.
#include "tools/lib/indexed_png.h"

#include <setjmp.h>
#include <stdio.h>
#include <string.h>

#include <png.h>

namespace {

struct PngErrors {
    jmp_buf jump;
    char message[160] = "";
};

void onPngError(png_structp png, png_const_charp message) {
    auto* errors = static_cast<PngErrors*>(png_get_error_ptr(png));
    snprintf(errors->message, sizeof errors->message, "%s", message);
    longjmp(errors->jump, 1);
}

void onPngWarning(png_structp, png_const_charp) {}

void setError(std::string* error, const std::string& text) {
    if (error) *error = text;
}

void appendToVector(png_structp png, png_bytep data, size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void flushNothing(png_structp) {}

}  // namespace

bool encodeIndexedPng(int width, int height, int bitDepth, const uint8_t* palette, int colours,
                      const std::vector<uint8_t>& indices, std::vector<uint8_t>& png, std::string* error) {
    png.clear();
    if (width <= 0 || height <= 0 || indices.size() != size_t(width) * height || colours < 1 || colours > 256) {
        setError(error, "no picture to write");
        return false;
    }
    PngErrors errors;
    png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, &errors, onPngError, onPngWarning);
    if (!writer) {
        setError(error, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(writer);
    std::vector<png_color> entries(static_cast<size_t>(colours));
    std::vector<uint8_t> row(static_cast<size_t>(width));
    if (setjmp(errors.jump)) {
        png_destroy_write_struct(&writer, &info);
        png.clear();
        setError(error, std::string("cannot encode the PNG: ") + errors.message);
        return false;
    }
    if (!info) png_error(writer, "out of memory");
    png_set_write_fn(writer, &png, appendToVector, flushNothing);
    png_set_IHDR(writer, info, uint32_t(width), uint32_t(height), bitDepth, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    for (int i = 0; i < colours; ++i) {
        entries[size_t(i)] = png_color{palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]};
    }
    png_set_PLTE(writer, info, entries.data(), colours);
    png_write_info(writer, info);
    if (bitDepth < 8) png_set_packing(writer);
    for (int y = 0; y < height; ++y) {
        memcpy(row.data(), indices.data() + size_t(y) * width, size_t(width));
        png_write_row(writer, row.data());
    }
    png_write_end(writer, info);
    png_destroy_write_struct(&writer, &info);
    return true;
}
