// The page's own JPEG decoding: see page_jpeg.h.
#include "web/src/page_jpeg.h"

#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "tools/lib/colour_profile.h"
#include "web/src/page_scale.h"

// The decoder's header wants FILE and size_t declared first.
#include <jpeglib.h>

namespace {

JpegRowsDecoded rowsDecoded = nullptr;

// The decoder reports a fatal error by calling error_exit, which must not
// return: it jumps back to the call that started the decoding, with the
// decoder's message kept. Warnings (data that is damaged but decodes) are
// passed over, as picexe's loader passes them over.
struct ErrorTrap {
    jpeg_error_mgr manager;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void trapError(j_common_ptr decoder) {
    ErrorTrap* trap = reinterpret_cast<ErrorTrap*>(decoder->err);
    (*decoder->err->format_message)(decoder, trap->message);
    longjmp(trap->jump, 1);
}

void passOverMessage(j_common_ptr, int) {}

void setTrap(jpeg_decompress_struct& decoder, ErrorTrap& trap) {
    decoder.err = jpeg_std_error(&trap.manager);
    trap.manager.error_exit = trapError;
    trap.manager.emit_message = passOverMessage;
    trap.message[0] = 0;
}

bool startsWith(const jpeg_saved_marker_ptr marker, const char* text, size_t length) {
    return marker->data_length >= length && memcmp(marker->data, text, length) == 0;
}

// The embedded colour profile, put together from its APP2 segments; empty
// when there is none or its segments do not make a whole one.
std::vector<uint8_t> embeddedProfile(jpeg_decompress_struct& decoder) {
    JOCTET* data = nullptr;
    unsigned int length = 0;
    std::vector<uint8_t> profile;
    if (jpeg_read_icc_profile(&decoder, &data, &length)) profile.assign(data, data + length);
    free(data);
    return profile;
}

// What the header says, read with the markers the page looks at kept.
// Runs under the caller's trap.
PageJpeg examine(jpeg_decompress_struct& decoder, const uint8_t* bytes, size_t size, JpegHeader& header,
                 std::string* error) {
    jpeg_mem_src(&decoder, bytes, static_cast<unsigned long>(size));
    jpeg_save_markers(&decoder, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(&decoder, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&decoder, TRUE);
    header.width = int(decoder.image_width);
    header.height = int(decoder.image_height);
    header.orientation = 1;
    bool exifSeen = false;
    for (jpeg_saved_marker_ptr marker = decoder.marker_list; marker; marker = marker->next) {
        // The first APP1 that holds EXIF is the one read.
        if (marker->marker == JPEG_APP0 + 1 && !exifSeen && startsWith(marker, "Exif\0\0", 6)) {
            header.orientation = exifOrientation(marker->data, marker->data_length);
            exifSeen = true;
        }
    }
    if (decoder.jpeg_color_space == JCS_CMYK || decoder.jpeg_color_space == JCS_YCCK) {
        *error = "its colours are CMYK";
        return PageJpeg::leftToBrowser;
    }
    return PageJpeg::ok;
}

// Reads the header and, given `image`, decodes: reduced by `reduction`
// while decoding, into RGB at the size the loader keeps (the decoder rounds
// a reduced size up, the loader down, dropping the part of a pixel that the
// last row and column stand for), with the embedded colour profile, if any,
// in `profile`.
PageJpeg decode(const uint8_t* bytes, size_t size, int reduction, JpegHeader& header, RgbImage* image,
                std::vector<uint8_t>* profile, std::string* error) {
    jpeg_decompress_struct decoder;
    ErrorTrap trap;
    setTrap(decoder, trap);
    jpeg_create_decompress(&decoder);
    if (setjmp(trap.jump)) {
        jpeg_destroy_decompress(&decoder);
        *error = trap.message;
        return PageJpeg::damaged;
    }
    const PageJpeg examined = examine(decoder, bytes, size, header, error);
    if (examined != PageJpeg::ok || !image) {
        jpeg_destroy_decompress(&decoder);
        return examined;
    }
    *profile = embeddedProfile(decoder);
    decoder.out_color_space = JCS_RGB;  // grey widened to three equal samples
    decoder.scale_num = 1;
    decoder.scale_denom = unsigned(reduction);
    jpeg_start_decompress(&decoder);
    const int width = std::max(1, header.width / reduction), height = std::max(1, header.height / reduction);
    const size_t rowBytes = size_t(decoder.output_width) * 3;
    // Made before any row is read: nothing is made or freed once the
    // decoder may jump back.
    image->width = width;
    image->height = height;
    image->rgb.assign(size_t(width) * size_t(height) * 3, 0);
    JSAMPARRAY row = (*decoder.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&decoder), JPOOL_IMAGE,
                                                  JDIMENSION(rowBytes), 1);
    for (int y = 0; y < height; ++y) {
        jpeg_read_scanlines(&decoder, row, 1);
        memcpy(image->rgb.data() + size_t(y) * size_t(width) * 3, row[0], size_t(width) * 3);
        if (rowsDecoded && y % 16 == 0) rowsDecoded(y, height);
    }
    if (rowsDecoded) rowsDecoded(height, height);
    // The rows the loader drops are not decoded.
    jpeg_destroy_decompress(&decoder);
    return PageJpeg::ok;
}

uint16_t read16(const uint8_t* at, bool bigEndian) {
    return bigEndian ? uint16_t(at[0] << 8 | at[1]) : uint16_t(at[1] << 8 | at[0]);
}

uint32_t read32(const uint8_t* at, bool bigEndian) {
    return bigEndian ? uint32_t(read16(at, true)) << 16 | read16(at + 2, true)
                     : uint32_t(read16(at + 2, false)) << 16 | read16(at, false);
}

}  // namespace

void setJpegRowsDecoded(JpegRowsDecoded report) { rowsDecoded = report; }

PageJpeg readJpegHeader(const uint8_t* bytes, size_t size, JpegHeader& header, std::string* error) {
    return decode(bytes, size, 1, header, nullptr, nullptr, error);
}

void shownSize(const JpegHeader& header, int& width, int& height) {
    const bool turned = header.orientation >= 5;
    width = turned ? header.height : header.width;
    height = turned ? header.width : header.height;
}

PageJpeg loadJpegLikeLoader(const uint8_t* bytes, size_t size, int outWidth, int outHeight, RgbImage& image,
                            std::string* error) {
    JpegHeader header;
    const PageJpeg examined = readJpegHeader(bytes, size, header, error);
    if (examined != PageJpeg::ok) return examined;
    // Everything up to the turn happens as the picture is stored.
    if (header.orientation >= 5) std::swap(outWidth, outHeight);
    const int reduction = jpegReductionOnLoad(header.width, header.height, outWidth, outHeight);
    RgbImage decoded;
    std::vector<uint8_t> profile;
    const PageJpeg status = decode(bytes, size, reduction, header, &decoded, &profile, error);
    if (status != PageJpeg::ok) return status;
    image = turnUpright(scaleLikeLoader(std::move(decoded), outWidth, outHeight, SourceKind::other),
                        header.orientation);
    // Converted once scaled, as the loader converts; a profile of other
    // colours than RGB (a grey one) leaves the pixels as they are there too.
    if (!profile.empty()) {
        convertToSrgb(image.rgb.data(), size_t(image.width) * size_t(image.height), PixelLayout::rgb8, profile.data(),
                      profile.size());
    }
    return PageJpeg::ok;
}

int exifOrientation(const uint8_t* app1, size_t size) {
    // "Exif\0\0", then a TIFF file: its byte order, 42, and where the
    // first directory is; in that directory, tag 0x0112 as one SHORT.
    const uint8_t* tiff = app1 + 6;
    if (size < 6 + 8) return 1;
    const size_t tiffSize = size - 6;
    const bool bigEndian = tiff[0] == 'M' && tiff[1] == 'M';
    if (!bigEndian && !(tiff[0] == 'I' && tiff[1] == 'I')) return 1;
    if (read16(tiff + 2, bigEndian) != 42) return 1;
    const uint32_t directory = read32(tiff + 4, bigEndian);
    if (directory > tiffSize - 2) return 1;
    const unsigned entries = read16(tiff + directory, bigEndian);
    for (unsigned i = 0; i < entries; ++i) {
        const size_t at = size_t(directory) + 2 + size_t(i) * 12;
        if (at + 12 > tiffSize) return 1;
        const uint8_t* entry = tiff + at;
        if (read16(entry, bigEndian) != 0x0112) continue;
        if (read16(entry + 2, bigEndian) != 3 || read32(entry + 4, bigEndian) != 1) return 1;
        const unsigned orientation = read16(entry + 8, bigEndian);
        return orientation >= 1 && orientation <= 8 ? int(orientation) : 1;
    }
    return 1;
}

RgbImage turnUpright(const RgbImage& image, int orientation) {
    if (orientation < 2 || orientation > 8) return image;
    const bool turned = orientation >= 5;
    RgbImage out;
    out.width = turned ? image.height : image.width;
    out.height = turned ? image.width : image.height;
    out.rgb.resize(image.rgb.size());
    const int lastX = image.width - 1, lastY = image.height - 1;
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            // The stored pixel that shows at (x, y).
            int sx = x, sy = y;
            switch (orientation) {
                case 2: sx = lastX - x; break;
                case 3: sx = lastX - x; sy = lastY - y; break;
                case 4: sy = lastY - y; break;
                case 5: sx = y; sy = x; break;
                case 6: sx = y; sy = lastY - x; break;
                case 7: sx = lastX - y; sy = lastY - x; break;
                case 8: sx = lastX - y; sy = x; break;
            }
            const uint8_t* from = image.rgb.data() + (size_t(sy) * size_t(image.width) + size_t(sx)) * 3;
            std::copy(from, from + 3, out.rgb.data() + (size_t(y) * size_t(out.width) + size_t(x)) * 3);
        }
    }
    return out;
}
