// The page's own PNG, GIF and WebP decoding: see page_decode.h.
#include "web/src/page_decode.h"

#include "web/src/page_jpeg.h"

#include <math.h>
#include <setjmp.h>
#include <string.h>

#include <algorithm>
#include <memory>

#include <png.h>
#include <webp/decode.h>
#include <webp/demux.h>

extern "C" {
#include <nsgif.h>
}

namespace {

// The orientation in EXIF data, which PNG and WebP files carry as a TIFF
// file, with or without the "Exif" mark that JPEG files put before it.
int orientationOf(const uint8_t* exif, size_t size) {
    static const uint8_t MARK[6] = {'E', 'x', 'i', 'f', 0, 0};
    if (size >= 6 && memcmp(exif, MARK, 6) == 0) return exifOrientation(exif, size);
    std::vector<uint8_t> marked(MARK, MARK + 6);
    marked.insert(marked.end(), exif, exif + size);
    return exifOrientation(marked.data(), marked.size());
}

// ---- PNG --------------------------------------------------------------

struct PngInput {
    const uint8_t* bytes;
    size_t size;
    size_t at;
    char message[200];
};

void readPngBytes(png_structp png, png_bytep to, size_t count) {
    PngInput* input = static_cast<PngInput*>(png_get_io_ptr(png));
    if (count > input->size - input->at) png_error(png, "the file is cut short");
    memcpy(to, input->bytes + input->at, count);
    input->at += count;
}

// The decoder's errors jump back to the call that started it, with the
// message kept; its warnings (damage it reads past) are passed over, as
// the loader passes them over.
void onPngError(png_structp png, png_const_charp message) {
    PngInput* input = static_cast<PngInput*>(png_get_io_ptr(png));
    if (input) snprintf(input->message, sizeof input->message, "%s", message);
    png_longjmp(png, 1);
}

void onPngWarning(png_structp, png_const_charp) {}

struct PngReader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngReader() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

// 16-bit grey (high byte first) to 8 bits the way the loader takes it to
// its grey processing space: through linear light and back. Each grey
// level is made linear by the sRGB curve (a float table), weighed as
// 0.2, 0.7 and 0.1 of three equal channels, and looked up in the 8-bit
// table of the inverse curve, interpolated between its two nearest
// entries and rounded; alpha is divided by 256 and its fraction dropped.
void narrowGrey16(const std::vector<uint8_t>& whole, int bands, DecodedImage& image) {
    static const struct Tables {
        std::vector<float> linear;  // of each 16-bit level
        int level[257];             // the 8-bit level of each linear step
        Tables() : linear(65536) {
            for (int i = 0; i < 256; ++i) {
                const float f = float(i) / 255;
                float v;
                if (f <= 0.0031308) {
                    v = float(12.92 * f);
                } else {
                    v = float((1.0 + 0.055) * pow(f, 1.0 / 2.4) - 0.055);
                }
                level[i] = int(rint(255 * v));
            }
            level[256] = level[255];
            for (int i = 0; i < 65536; ++i) {
                const float f = float(i) / 65535;
                linear[size_t(i)] = f <= 0.04045 ? float(f / 12.92) : float(pow((f + 0.055) / (1 + 0.055), 2.4));
            }
        }
    } tables;
    const size_t pixels = size_t(image.width) * size_t(image.height);
    image.samples.resize(pixels * size_t(bands));
    for (size_t i = 0; i < pixels; ++i) {
        const uint8_t* p = &whole[i * size_t(bands) * 2];
        const float grey = tables.linear[size_t(p[0] << 8 | p[1])];
        const float y = float(0.2 * grey + 0.7 * grey + 0.1 * grey);
        float yf = y * 255;
        yf = std::clamp(yf, 0.0f, 255.0f);
        const int yi = int(yf);
        const float v = float(tables.level[yi]) + float(tables.level[yi + 1] - tables.level[yi]) * (yf - float(yi));
        image.samples[i * size_t(bands)] = uint8_t(int(rint(v)));
        if (bands == 2) {
            const float alpha = float((p[2] << 8 | p[3]) / 256.0);
            image.samples[i * 2 + 1] = uint8_t(std::clamp(alpha, 0.0f, 255.0f));
        }
    }
}

// Reads the header and, given `image`, the pixels; the loader's settings:
// no check of sRGB profiles and of the compressed data's checksums, sides
// of any size the loader takes.
bool readPng(const uint8_t* bytes, size_t size, ImageHeader& header, DecodedImage* image, std::string* error) {
    PngInput input{bytes, size, 0, {0}};
    PngReader reader;
    reader.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, onPngError, onPngWarning);
    if (!reader.png || !(reader.info = png_create_info_struct(reader.png))) {
        *error = "out of memory";
        return false;
    }
    png_structp png = reader.png;
    png_infop info = reader.info;
    png_set_read_fn(png, &input, readPngBytes);
    // What the decoder fills is made before it may jump back here, so that
    // nothing is skipped over when it does.
    std::vector<png_bytep> rows;
    std::vector<uint8_t> whole;
    if (setjmp(png_jmpbuf(png))) {
        *error = input.message[0] ? input.message : "the decoder gave up";
        return false;
    }
    png_set_option(png, PNG_SKIP_sRGB_CHECK_PROFILE, PNG_OPTION_ON);
    png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
    png_set_user_limits(png, 10000000, 10000000);
    png_set_chunk_malloc_max(png, 50 * 1024 * 1024);
    png_set_chunk_cache_max(png, 100);
    png_read_info(png, info);
    png_uint_32 w = 0, h = 0;
    int depth = 0, colourType = 0, interlace = 0;
    png_get_IHDR(png, info, &w, &h, &depth, &colourType, &interlace, nullptr, nullptr);
    const int width = int(w), height = int(h);
    header.width = width;
    header.height = height;
    png_uint_32 exifBytes = 0;
    png_bytep exif = nullptr;
    if (png_get_eXIf_1(png, info, &exifBytes, &exif) && exif) header.orientation = orientationOf(exif, exifBytes);
    if (!image) return true;

    int bands = colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA ? 1 : 3;
    if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) {
        png_set_tRNS_to_alpha(png);
        ++bands;
    } else if (colourType == PNG_COLOR_TYPE_GRAY_ALPHA || colourType == PNG_COLOR_TYPE_RGB_ALPHA) {
        ++bands;
    }
    if (colourType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 profileBytes = 0;
    if (png_get_iCCP(png, info, &name, &compression, &profile, &profileBytes) && profile && profileBytes) {
        image->profile.assign(profile, profile + profileBytes);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const size_t sampleBytes = depth > 8 ? 2 : 1;
    const size_t rowBytes = size_t(width) * size_t(bands) * sampleBytes;
    if (png_get_rowbytes(png, info) != rowBytes) {
        *error = "the decoder gave rows of another size";
        return false;
    }
    whole.resize(rowBytes * size_t(height));
    rows.resize(size_t(height));
    for (int y = 0; y < height; ++y) rows[size_t(y)] = whole.data() + size_t(y) * rowBytes;
    png_read_image(png, rows.data());
    image->width = width;
    image->height = height;
    image->bands = bands;
    if (sampleBytes == 1) {
        image->samples = std::move(whole);
    } else if (bands >= 3) {
        // 16-bit colour samples (high byte first) narrowed to their high
        // byte, as the loader narrows them before scaling.
        image->samples.resize(whole.size() / 2);
        for (size_t i = 0; i < image->samples.size(); ++i) image->samples[i] = whole[i * 2];
    } else {
        narrowGrey16(whole, bands, *image);
    }
    return true;
}

// ---- GIF --------------------------------------------------------------

nsgif_bitmap_t* createBitmap(int width, int height) {
    if (width <= 0 || width > 65536 || height <= 0 || height > 65536) return nullptr;
    return calloc(size_t(width) * size_t(height), 4);
}

void destroyBitmap(nsgif_bitmap_t* bitmap) { free(bitmap); }

uint8_t* bitmapBuffer(nsgif_bitmap_t* bitmap) { return static_cast<uint8_t*>(bitmap); }

const nsgif_bitmap_cb_vt BITMAP_CALLS = {createBitmap, destroyBitmap, bitmapBuffer, nullptr, nullptr, nullptr, nullptr};

struct GifDeleter {
    void operator()(nsgif_t* gif) const { nsgif_destroy(gif); }
};

// As the loader reads it: a file cut short is refused, other damage the
// scan finds is passed over as long as the first frame decodes.
bool readGif(const uint8_t* bytes, size_t size, ImageHeader& header, DecodedImage* image, std::string* error) {
    nsgif_t* made = nullptr;
    if (nsgif_create(&BITMAP_CALLS, NSGIF_BITMAP_FMT_R8G8B8A8, &made) != NSGIF_OK) {
        *error = "out of memory";
        return false;
    }
    std::unique_ptr<nsgif_t, GifDeleter> gif(made);
    const nsgif_error scanned = nsgif_data_scan(gif.get(), size, bytes);
    if (scanned == NSGIF_ERR_END_OF_DATA) {
        *error = nsgif_strerror(scanned);
        return false;
    }
    nsgif_data_complete(gif.get());
    const nsgif_info_t* info = nsgif_get_info(gif.get());
    if (!info->frame_count) {
        *error = "no frames in the file";
        return false;
    }
    const int width = int(info->width), height = int(info->height);
    header.width = width;
    header.height = height;
    if (!image) return true;
    bool transparent = false;
    for (uint32_t i = 0; i < info->frame_count; ++i) {
        const nsgif_frame_info_t* frame = nsgif_get_frame_info(gif.get(), i);
        if (frame && frame->transparency) transparent = true;
    }
    nsgif_bitmap_t* bitmap = nullptr;
    const nsgif_error decoded = nsgif_frame_decode(gif.get(), 0, &bitmap);
    if (decoded != NSGIF_OK) {
        *error = nsgif_strerror(decoded);
        return false;
    }
    image->width = width;
    image->height = height;
    image->bands = transparent ? 4 : 3;
    const uint8_t* from = static_cast<const uint8_t*>(bitmap);
    const size_t pixels = size_t(width) * size_t(height);
    image->samples.resize(pixels * size_t(image->bands));
    for (size_t i = 0; i < pixels; ++i) {
        std::copy(from + i * 4, from + i * 4 + image->bands, image->samples.data() + i * size_t(image->bands));
    }
    return true;
}

// ---- WebP -------------------------------------------------------------

struct DemuxDeleter {
    void operator()(WebPDemuxer* demux) const { WebPDemuxDelete(demux); }
};

// Rounded to nearest, half to even, as the loader rounds its scaled sizes.
int roundSize(double value) { return int(rint(value)); }

bool readWebp(const uint8_t* bytes, size_t size, double scale, ImageHeader& header, DecodedImage* image,
              std::string* error) {
    const WebPData data = {bytes, size};
    std::unique_ptr<WebPDemuxer, DemuxDeleter> demux(WebPDemux(&data));
    if (!demux) {
        *error = "the decoder cannot read it";
        return false;
    }
    const uint32_t flags = WebPDemuxGetI(demux.get(), WEBP_FF_FORMAT_FLAGS);
    const int width = int(WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH));
    const int height = int(WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT));
    header.width = width;
    header.height = height;
    if (flags & EXIF_FLAG) {
        WebPChunkIterator chunk;
        if (WebPDemuxGetChunk(demux.get(), "EXIF", 1, &chunk)) {
            header.orientation = orientationOf(chunk.chunk.bytes, chunk.chunk.size);
        }
        WebPDemuxReleaseChunkIterator(&chunk);
    }
    if (!image) return true;
    bool alpha = flags & ALPHA_FLAG;
    if (flags & ICCP_FLAG) {
        WebPChunkIterator chunk;
        if (WebPDemuxGetChunk(demux.get(), "ICCP", 1, &chunk)) {
            image->profile.assign(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
        }
        WebPDemuxReleaseChunkIterator(&chunk);
    }
    WebPIterator frame;
    if (!WebPDemuxGetFrame(demux.get(), 1, &frame)) {
        *error = "no frames in the file";
        return false;
    }
    // In an animation, any frame with alpha of its own or that leaves part
    // of the canvas bare makes the picture one with alpha, and any that
    // leaves part bare keeps it from being scaled while decoding.
    if (WebPDemuxGetI(demux.get(), WEBP_FF_FRAME_COUNT) > 1) {
        WebPIterator each;
        if (WebPDemuxGetFrame(demux.get(), 1, &each)) {
            do {
                const bool part = each.width != width || each.height != height;
                if (each.has_alpha || part) alpha = true;
                if (part) scale = 1.0;
            } while (WebPDemuxNextFrame(&each));
        }
        WebPDemuxReleaseIterator(&each);
    }
    const int canvasWidth = roundSize(width * scale), canvasHeight = roundSize(height * scale);
    const int left = roundSize(frame.x_offset * scale), top = roundSize(frame.y_offset * scale);
    const int frameWidth = roundSize(frame.width * scale), frameHeight = roundSize(frame.height * scale);
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config) || frameWidth < 1 || frameHeight < 1) {
        WebPDemuxReleaseIterator(&frame);
        *error = "the decoder cannot read it";
        return false;
    }
    std::vector<uint8_t> decoded(size_t(frameWidth) * size_t(frameHeight) * 4, 0);
    config.output.colorspace = MODE_RGBA;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = decoded.data();
    config.output.u.RGBA.stride = frameWidth * 4;
    config.output.u.RGBA.size = decoded.size();
    if (scale != 1.0) {
        config.options.use_scaling = 1;
        config.options.scaled_width = frameWidth;
        config.options.scaled_height = frameHeight;
    }
    const VP8StatusCode status = WebPDecode(frame.fragment.bytes, frame.fragment.size, &config);
    WebPDemuxReleaseIterator(&frame);
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK) {
        *error = "the decoder cannot read its pixels";
        return false;
    }
    // The frame painted on a transparent canvas.
    std::vector<uint8_t> canvas(size_t(canvasWidth) * size_t(canvasHeight) * 4, 0);
    for (int y = std::max(0, top); y < std::min(canvasHeight, top + frameHeight); ++y) {
        const int from = std::max(0, left), to = std::min(canvasWidth, left + frameWidth);
        if (from >= to) break;
        memcpy(canvas.data() + (size_t(y) * size_t(canvasWidth) + size_t(from)) * 4,
               decoded.data() + (size_t(y - top) * size_t(frameWidth) + size_t(from - left)) * 4, size_t(to - from) * 4);
    }
    image->width = canvasWidth;
    image->height = canvasHeight;
    image->bands = alpha ? 4 : 3;
    if (alpha) {
        image->samples = std::move(canvas);
    } else {
        const size_t pixels = size_t(canvasWidth) * size_t(canvasHeight);
        image->samples.resize(pixels * 3);
        for (size_t i = 0; i < pixels; ++i) std::copy(&canvas[i * 4], &canvas[i * 4 + 3], &image->samples[i * 3]);
    }
    return true;
}

}  // namespace

bool readImageHeader(ImageKind kind, const uint8_t* bytes, size_t size, ImageHeader& header, std::string* error) {
    header = ImageHeader{};
    switch (kind) {
        case ImageKind::png: return readPng(bytes, size, header, nullptr, error);
        case ImageKind::gif: return readGif(bytes, size, header, nullptr, error);
        case ImageKind::webp: return readWebp(bytes, size, 1.0, header, nullptr, error);
    }
    return false;
}

bool decodeImage(ImageKind kind, const uint8_t* bytes, size_t size, double scale, DecodedImage& image,
                 std::string* error) {
    image = DecodedImage{};
    ImageHeader header;
    switch (kind) {
        case ImageKind::png: return readPng(bytes, size, header, &image, error);
        case ImageKind::gif: return readGif(bytes, size, header, &image, error);
        case ImageKind::webp: return readWebp(bytes, size, scale, header, &image, error);
    }
    return false;
}
