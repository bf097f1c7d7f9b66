// PNG input and indexed PNG output through libpng.
//
// libpng reports errors by longjmp. Every C++ object that lives across a
// png_* call is declared before the setjmp in the same function, so the jump
// never skips a destructor: it only unwinds libpng's own frames.
#include "tools/lib/image_load.h"
#include "tools/lib/picture_decode.h"

#include <errno.h>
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

struct FileCloser {
    FILE* file;
    ~FileCloser() {
        if (file) fclose(file);
    }
};

void setError(std::string* error, const std::string& text) {
    if (error) *error = text;
}


// Red, green, blue, alpha to red, green, blue over the background colour.
void flattenRow(const uint8_t* rgba, uint8_t* rgb, int width, uint32_t background) {
    const unsigned under[3] = {(background >> 16) & 0xFF, (background >> 8) & 0xFF, background & 0xFF};
    for (int x = 0; x < width; ++x, rgba += 4, rgb += 3) {
        unsigned alpha = rgba[3];
        for (int c = 0; c < 3; ++c) {
            rgb[c] = uint8_t((rgba[c] * alpha + under[c] * (255 - alpha) + 127) / 255);
        }
    }
}

LoadStatus readPngStream(FILE* file, uint32_t background, RgbImage& image, std::string* error) {
    PngErrors errors;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &errors, onPngError, onPngWarning);
    if (!png) {
        setError(error, "out of memory");
        return LoadStatus::badData;
    }
    png_infop info = png_create_info_struct(png);
    std::vector<uint8_t> row;
    std::vector<uint8_t> whole;
    std::vector<png_bytep> rows;
    if (setjmp(errors.jump)) {
        png_destroy_read_struct(&png, &info, nullptr);
        image = RgbImage{};
        if (feof(file)) {
            setError(error, "the PNG file is cut short");
        } else {
            setError(error, std::string("not a valid PNG: ") + errors.message);
        }
        return LoadStatus::badData;
    }
    if (!info) png_error(png, "out of memory");
    png_init_io(png, file);
    png_set_sig_bytes(png, 8);
    // The size limits are ours, checked below with a clearer message.
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_read_info(png, info);

    const uint32_t width = png_get_image_width(png, info);
    const uint32_t height = png_get_image_height(png, info);
    if (width > MAX_IMAGE_SIDE || height > MAX_IMAGE_SIDE || uint64_t(width) * height > MAX_IMAGE_PIXELS) {
        png_destroy_read_struct(&png, &info, nullptr);
        setError(error, "the PNG is " + std::to_string(width) + " x " + std::to_string(height) +
                            " pixels; picexe takes at most " + std::to_string(MAX_IMAGE_SIDE) +
                            " on a side and " + withThousands(MAX_IMAGE_PIXELS) + " pixels in all");
        return LoadStatus::tooLarge;
    }

    png_set_expand(png);  // palette and low-bit grey to 8 bits, tRNS to alpha
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t(width) * 4) png_error(png, "unexpected row layout");

    image.width = int(width);
    image.height = int(height);
    image.rgb.assign(size_t(width) * height * 3, 0);
    if (passes == 1) {
        row.resize(size_t(width) * 4);
        for (uint32_t y = 0; y < height; ++y) {
            png_read_row(png, row.data(), nullptr);
            flattenRow(row.data(), image.rgb.data() + size_t(y) * width * 3, int(width), background);
        }
    } else {
        // Interlaced: the passes fill the whole picture before any row is final.
        whole.resize(size_t(width) * height * 4);
        rows.resize(height);
        for (uint32_t y = 0; y < height; ++y) rows[y] = whole.data() + size_t(y) * width * 4;
        png_read_image(png, rows.data());
        for (uint32_t y = 0; y < height; ++y) {
            flattenRow(rows[y], image.rgb.data() + size_t(y) * width * 3, int(width), background);
        }
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return LoadStatus::ok;
}

void appendToVector(png_structp png, png_bytep data, size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void flushNothing(png_structp) {}

}  // namespace

LoadStatus loadPng(const std::string& path, uint32_t background, RgbImage& image, std::string* error) {
    image = RgbImage{};
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) {
        setError(error, std::string("cannot open: ") + strerror(errno));
        return LoadStatus::cannotOpen;
    }
    FileCloser closer{file};
    uint8_t signature[8];
    size_t got = fread(signature, 1, sizeof signature, file);
    if (got == 0 && ferror(file)) {
        setError(error, std::string("cannot read: ") + strerror(errno));
        return LoadStatus::cannotOpen;
    }
    if (got == 0) {
        setError(error, "the file is empty");
        return LoadStatus::badData;
    }
    if (got < sizeof signature || png_sig_cmp(signature, 0, sizeof signature) != 0) {
        setError(error, "not a PNG file");
        return LoadStatus::badData;
    }
    return readPngStream(file, background, image, error);
}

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

bool parseRgbHex(const std::string& text, uint32_t& colour) {
    std::string digits = !text.empty() && text[0] == '#' ? text.substr(1) : text;
    if (digits.size() != 6) return false;
    uint32_t value = 0;
    for (char c : digits) {
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return false;
        }
        value = value << 4 | uint32_t(digit);
    }
    colour = value;
    return true;
}
