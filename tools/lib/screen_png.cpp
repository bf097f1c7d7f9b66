// PNG output and input of screens with libpng.
#include "tools/lib/screen_png.h"

#include <png.h>

#include "tools/lib/output_file.h"

#include <csetjmp>
#include <cstdio>
#include <numeric>
#include <utility>
#include <vector>

namespace {

void setError(std::string* error, const std::string& text) {
    if (error != nullptr) *error = text;
}

// libpng's error and warning handlers: keep the message for the caller instead
// of printing it, then leave through the jump buffer.
struct PngMessage {
    char text[160] = "";
};
[[noreturn]] void pngError(png_structp png, png_const_charp text) {
    auto* message = static_cast<PngMessage*>(png_get_error_ptr(png));
    if (message != nullptr) std::snprintf(message->text, sizeof message->text, "%s", text);
    png_longjmp(png, 1);
}
void pngWarning(png_structp, png_const_charp) {}

// libpng reports errors by longjmp; these two functions keep only plain data
// between setjmp and the libpng calls, so no destructor is skipped.
void appendToVector(png_structp png, png_bytep data, png_size_t length) {
    auto* bytes = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    bytes->insert(bytes->end(), data, data + length);
}
void flushNothing(png_structp) {}

bool writeRows(std::vector<uint8_t>& file, int width, int height, png_bytep* rows, png_uint_32 ppuX,
               png_uint_32 ppuY, PngMessage& message) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &message, pngError, pngWarning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &file, appendToVector, flushNothing);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_pHYs(png, info, ppuX, ppuY, PNG_RESOLUTION_UNKNOWN);
    png_set_rows(png, info, rows);
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

struct Decoded {
    png_uint_32 width = 0, height = 0;
    png_uint_32 ppuX = 0, ppuY = 0;
    int channels = 0;
};

// Decodes the whole file with libpng's transforms to 8-bit RGB and converts
// the rows into `pixels`, which belongs to the caller's frame.
bool readRows(FILE* file, Decoded& out, std::vector<uint32_t>& pixels, PngMessage& message) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &message, pngError, pngWarning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, file);
    png_read_png(png, info,
                 PNG_TRANSFORM_STRIP_16 | PNG_TRANSFORM_PACKING | PNG_TRANSFORM_EXPAND |
                     PNG_TRANSFORM_GRAY_TO_RGB | PNG_TRANSFORM_STRIP_ALPHA,
                 nullptr);
    out.width = png_get_image_width(png, info);
    out.height = png_get_image_height(png, info);
    out.channels = png_get_channels(png, info);
    int unit = 0;
    if (!png_get_pHYs(png, info, &out.ppuX, &out.ppuY, &unit)) out.ppuX = out.ppuY = 0;
    if (out.channels != 3 || out.width == 0 || out.height == 0 ||
        uint64_t(out.width) * out.height > (uint64_t(1) << 28)) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::snprintf(message.text, sizeof message.text, "unexpected PNG layout");
        return false;
    }
    pixels.resize(size_t(out.width) * out.height);
    png_bytepp rows = png_get_rows(png, info);
    for (png_uint_32 y = 0; y < out.height; ++y) {
        const png_byte* p = rows[y];
        for (png_uint_32 x = 0; x < out.width; ++x, p += 3) {
            pixels[size_t(y) * out.width + x] = (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

std::string hex6(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%06X", unsigned(value & 0xFFFFFF));
    return text;
}

}  // namespace

bool writeScreenPng(const std::string& path, const ScreenImage& image, std::string* error, Replace replace) {
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != size_t(image.width) * size_t(image.height)) {
        setError(error, "no picture to write (a text screen?)");
        return false;
    }
    std::vector<png_byte> rgb(image.pixels.size() * 3);
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        rgb[3 * i] = png_byte(image.pixels[i] >> 16);
        rgb[3 * i + 1] = png_byte(image.pixels[i] >> 8);
        rgb[3 * i + 2] = png_byte(image.pixels[i]);
    }
    std::vector<png_bytep> rows(size_t(image.height));
    for (int y = 0; y < image.height; ++y) rows[y] = rgb.data() + size_t(y) * image.width * 3;

    int aspectX = image.aspectX > 0 ? image.aspectX : 1;
    int aspectY = image.aspectY > 0 ? image.aspectY : 1;
    PngMessage message;
    std::vector<uint8_t> file;
    if (!writeRows(file, image.width, image.height, rows.data(), png_uint_32(aspectY), png_uint_32(aspectX),
                   message)) {
        setError(error, "cannot write " + path + (message.text[0] ? std::string(": ") + message.text : ""));
        return false;
    }
    return writeOutputFile(path, file, error, replace);
}

bool readPng(const std::string& path, ScreenImage& image, std::string* error) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        setError(error, "cannot open " + path);
        return false;
    }
    Decoded decoded;
    std::vector<uint32_t> pixels;
    PngMessage message;
    bool ok = readRows(file, decoded, pixels, message);
    std::fclose(file);
    if (!ok) {
        setError(error, path + ": " + (message.text[0] ? message.text : "cannot read PNG"));
        return false;
    }
    image = ScreenImage();
    image.width = int(decoded.width);
    image.height = int(decoded.height);
    image.pixels = std::move(pixels);
    image.graphics = true;
    if (decoded.ppuX != 0 && decoded.ppuY != 0) {
        png_uint_32 divisor = std::gcd(decoded.ppuX, decoded.ppuY);
        image.aspectX = int(decoded.ppuY / divisor);
        image.aspectY = int(decoded.ppuX / divisor);
    }
    return true;
}

std::string actualPngPath(const std::string& referencePath) {
    std::string base = referencePath;
    size_t slash = base.find_last_of('/');
    size_t dot = base.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) base.resize(dot);
    return base + "-ACTUAL.png";
}

bool matchesReferencePng(const ScreenImage& actual, const std::string& referencePath,
                         std::string* message) {
    ScreenImage reference;
    std::string readError;
    std::string difference;
    if (!readPng(referencePath, reference, &readError)) {
        difference = readError;
    } else if (reference.width != actual.width || reference.height != actual.height) {
        difference = "size " + std::to_string(actual.width) + "x" + std::to_string(actual.height) +
                     ", reference " + std::to_string(reference.width) + "x" +
                     std::to_string(reference.height);
    } else {
        size_t differing = 0, first = 0;
        for (size_t i = 0; i < reference.pixels.size(); ++i) {
            if ((actual.pixels[i] & 0xFFFFFF) != reference.pixels[i]) {
                if (differing++ == 0) first = i;
            }
        }
        if (differing == 0) return true;
        difference = std::to_string(differing) + " pixels differ, first at (" +
                     std::to_string(first % reference.width) + "," +
                     std::to_string(first / reference.width) + "): " +
                     hex6(actual.pixels[first]) + ", reference " + hex6(reference.pixels[first]);
    }
    std::string actualPath = actualPngPath(referencePath);
    std::string writeError;
    if (writeScreenPng(actualPath, actual, &writeError)) {
        difference += "; screen written to " + actualPath;
    } else {
        difference += "; " + writeError;
    }
    if (message != nullptr) *message = difference;
    return false;
}
