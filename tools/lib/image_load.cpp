// Picture loading through libvips.
//
// Every picture goes through vips_thumbnail: it picks the loader by the
// file's contents, asks loaders that can (JPEG, WebP, HEIF, SVG) to decode
// at a reduced size, turns the picture upright, converts a CMYK picture by
// its profile to sRGB and resamples the rest of the way. An RGB picture's
// embedded colour profile then converts its scaled pixels to sRGB
// (colour_profile.h). Nothing is decoded before the header has been checked
// against the source bounds.
#include "tools/lib/image_load.h"

#include <errno.h>
#include <stdlib.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include <gmodule.h>
#include <vips/vips.h>

#include "tools/lib/colour_profile.h"
#include "tools/lib/picture_decode.h"

namespace {

std::atomic<bool> warningsShown{false};
std::string warningPrefix = "picexe";  // set before any load

// The library's warnings (and worse) with -v; its progress notes never.
void onLibraryMessage(const gchar*, GLogLevelFlags level, const gchar* message, gpointer) {
    if (!warningsShown || !(level & (G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE))) return;
    const char* kind = (level & G_LOG_LEVEL_CRITICAL) ? "critical" : (level & G_LOG_LEVEL_WARNING) ? "warning" : "note";
    fprintf(stderr, "%s: %s: image library: %s\n", warningPrefix.c_str(), kind, message);
}

// Starts libvips once for the whole process. Its loadable modules are kept
// out at the start: loading them all (with the libraries of a document
// renderer and a general-purpose converter among them) costs more time than
// the rest of picexe's start. The ones for pictures people hold are loaded
// when a file needs them (loadModules below). Loaders of formats that are
// no pictures people hold are blocked: each is more surface for hostile
// files than picexe needs.
bool startLibrary(std::string* error) {
    static std::once_flag once;
    static bool started = false;
    std::call_once(once, [] {
        const char* home = getenv("VIPSHOME");
        const std::string savedHome = home ? home : "";
        setenv("VIPSHOME", "/nonexistent/picexe", 1);  // where the modules are looked for
        const int failed = VIPS_INIT("picexe");
        if (home) {
            setenv("VIPSHOME", savedHome.c_str(), 1);
        } else {
            unsetenv("VIPSHOME");
        }
        if (failed) return;
        // One picture at a time: nothing is worth keeping between loads.
        vips_cache_set_max(0);
        // One worker thread: with more, a damaged part of the picture found
        // by one of them is at times lost, and the damaged picture passes as
        // a whole one. Decoding, the bulk of the work, is sequential anyway.
        vips_concurrency_set(1);
        for (const char* name : {"VipsForeignLoadMatrix", "VipsForeignLoadCsv", "VipsForeignLoadFits",
                                 "VipsForeignLoadAnalyze", "VipsForeignLoadRaw", "VipsForeignLoadMat",
                                 "VipsForeignLoadVips", "VipsForeignLoadPdf", "VipsForeignLoadMagick",
                                 "VipsForeignLoadOpenslide"}) {
            vips_operation_block_set(name, TRUE);
        }
        g_log_set_default_handler(onLibraryMessage, nullptr);
        for (const char* domain : {"VIPS", "GLib", "GLib-GObject", "GLib-GIO"}) {
            g_log_set_handler(domain, GLogLevelFlags(G_LOG_LEVEL_MASK & ~G_LOG_LEVEL_ERROR), onLibraryMessage, nullptr);
        }
        started = true;
    });
    if (!started && error) *error = "the image library could not start";
    return started;
}

}  // namespace

bool loadImageModules() {
    if (!startLibrary(nullptr)) return false;
    static std::mutex mutex;
    static bool tried = false;
    std::lock_guard<std::mutex> lock(mutex);
    if (tried) return false;
    tried = true;
    bool loaded = false;
    for (const char* name : {"vips-heif.so", "vips-jxl.so"}) {
        const std::string path = std::string(PICSTUB_VIPS_MODULE_DIR) + "/" + name;
        if (GModule* module = g_module_open(path.c_str(), GModuleFlags(G_MODULE_BIND_LAZY | G_MODULE_BIND_LOCAL))) {
            g_module_make_resident(module);
            loaded = true;
        }
    }
    return loaded;
}

namespace {

// The first line of the library's error text, which it builds up in a
// process-wide buffer, and the buffer cleared.
std::string libraryError() {
    std::string text = vips_error_buffer();
    vips_error_clear();
    const size_t end = text.find('\n');
    if (end != std::string::npos) text.erase(end);
    // "VipsForeignLoadJpegFile: " and the like name the library's classes.
    const size_t colon = text.find(": ");
    if (colon != std::string::npos && text.compare(0, 4, "Vips") == 0) text.erase(0, colon + 2);
    if (text.empty()) text = "the image library gave no reason";
    return text;
}

struct ObjectUnref {
    void operator()(void* object) const {
        if (object) g_object_unref(object);
    }
};
using Image = std::unique_ptr<VipsImage, ObjectUnref>;
using Source = std::unique_ptr<VipsSource, ObjectUnref>;

void setError(std::string* error, const std::string& text) {
    if (error) *error = text;
}

// Reads everything from `fd`, at most MAX_INPUT_BYTES.
LoadStatus readAll(int fd, std::vector<uint8_t>& bytes, std::string* error) {
    bytes.clear();
    uint8_t block[65536];
    for (;;) {
        const ssize_t got = read(fd, block, sizeof block);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            setError(error, std::string("cannot read: ") + strerror(errno));
            return LoadStatus::cannotOpen;
        }
        if (got == 0) return LoadStatus::ok;
        if (bytes.size() + size_t(got) > MAX_INPUT_BYTES) {
            setError(error, "more than " + withThousands(MAX_INPUT_BYTES) +
                                " bytes; picexe reads pictures of at most that size: save it smaller first");
            return LoadStatus::tooLarge;
        }
        bytes.insert(bytes.end(), block, block + got);
    }
}

// The whole of `path` ("-": standard input) in memory. The library reads
// from there: from a file of its own, some of its loaders take a damaged
// picture for a whole one.
LoadStatus readInput(const std::string& path, std::vector<uint8_t>& bytes, std::string* error) {
    int fd = 0;
    if (path != "-") {
        fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            setError(error, std::string("cannot open: ") + strerror(errno));
            return LoadStatus::cannotOpen;
        }
    }
    struct stat info;
    LoadStatus status = LoadStatus::ok;
    if (fstat(fd, &info) != 0) {
        setError(error, std::string("cannot open: ") + strerror(errno));
        status = LoadStatus::cannotOpen;
    } else if (S_ISDIR(info.st_mode)) {
        setError(error, "cannot open: it is a folder");
        status = LoadStatus::cannotOpen;
    } else {
        if (S_ISREG(info.st_mode) && uint64_t(info.st_size) <= MAX_INPUT_BYTES) bytes.reserve(size_t(info.st_size));
        status = readAll(fd, bytes, error);
        if (status == LoadStatus::ok && bytes.empty()) {
            setError(error, path == "-" ? "standard input is empty" : "the file is empty");
            status = LoadStatus::badData;
        }
    }
    if (fd) close(fd);
    return status;
}

Image convertFailed(std::string* error) {
    setError(error, "cannot convert its colours: " + libraryError());
    return nullptr;
}

// An RGB picture that carries a colour profile, its pixels converted by it
// to sRGB once it is scaled (colour_profile.h): the image library leaves
// them as they are stored. Pictures without a profile are sRGB already.
Image convertedByProfile(Image picture, std::string* error) {
    const void* profile = nullptr;
    size_t profileBytes = 0;
    if (!vips_image_get_typeof(picture.get(), VIPS_META_ICC_NAME) ||
        vips_image_get_blob(picture.get(), VIPS_META_ICC_NAME, &profile, &profileBytes) != 0) {
        vips_error_clear();
        return picture;
    }
    const int bands = picture->Bands;
    const VipsBandFormat format = picture->BandFmt;
    if ((bands != 3 && bands != 4) || (format != VIPS_FORMAT_UCHAR && format != VIPS_FORMAT_USHORT)) return picture;
    const PixelLayout layout = format == VIPS_FORMAT_UCHAR ? (bands == 3 ? PixelLayout::rgb8 : PixelLayout::rgba8)
                                                           : (bands == 3 ? PixelLayout::rgb16 : PixelLayout::rgba16);
    size_t size = 0;
    std::unique_ptr<void, decltype(&g_free)> pixels(vips_image_write_to_memory(picture.get(), &size), g_free);
    if (!pixels) {
        setError(error, "the picture is damaged or cut short: " + libraryError());
        return nullptr;
    }
    // The picture is decoded now: what follows starts from these pixels.
    if (!convertToSrgb(pixels.get(), size_t(picture->Xsize) * size_t(picture->Ysize), layout,
                       static_cast<const uint8_t*>(profile), profileBytes)) {
        // A profile that cannot be read, or of other colours: the pixels
        // are taken as sRGB. The colour library's complaint is no error.
        vips_error_clear();
    }
    Image converted(vips_image_new_from_memory_copy(pixels.get(), size, picture->Xsize, picture->Ysize, bands, format));
    if (!converted) return convertFailed(error);
    converted->Type = format == VIPS_FORMAT_UCHAR ? VIPS_INTERPRETATION_sRGB : VIPS_INTERPRETATION_RGB16;
    return converted;
}

// sRGB, 8 bits, three bands: grey widened, 16-bit narrowed, alpha laid over
// the background.
Image toRgb(Image image, uint32_t background, std::string* error) {
    VipsImage* out = nullptr;
    if (vips_colourspace(image.get(), &out, VIPS_INTERPRETATION_sRGB, nullptr) != 0) {
        setError(error, "its colours are of a kind picexe cannot convert: " + libraryError());
        return nullptr;
    }
    image.reset(out);
    if (vips_image_hasalpha(image.get())) {
        // Laid over in floating point and rounded, not truncated.
        const double max = image->BandFmt == VIPS_FORMAT_USHORT ? 65535.0 : 255.0;
        double under[3];
        for (int c = 0; c < 3; ++c) under[c] = double((background >> (16 - 8 * c)) & 0xFF) * max / 255.0;
        if (vips_cast_float(image.get(), &out, nullptr) != 0) return convertFailed(error);
        image.reset(out);
        VipsArrayDouble* colour = vips_array_double_new(under, 3);
        const int failed = vips_flatten(image.get(), &out, "background", colour, "max_alpha", max, nullptr);
        vips_area_unref(VIPS_AREA(colour));
        if (failed) {
            setError(error, "cannot lay its transparent pixels over the background: " + libraryError());
            return nullptr;
        }
        image.reset(out);
        if (vips_linear1(image.get(), &out, 255.0 / max, 0.5, nullptr) != 0) return convertFailed(error);
        image.reset(out);
    }
    if (image->Bands > 3) {
        if (vips_extract_band(image.get(), &out, 0, "n", 3, nullptr) != 0) return convertFailed(error);
        image.reset(out);
    }
    if (image->BandFmt == VIPS_FORMAT_USHORT) {
        if (vips_rshift_const1(image.get(), &out, 8, nullptr) != 0) return convertFailed(error);
        image.reset(out);
    }
    if (image->BandFmt != VIPS_FORMAT_UCHAR) {
        if (vips_cast_uchar(image.get(), &out, nullptr) != 0) return convertFailed(error);
        image.reset(out);
    }
    return image;
}

}  // namespace

void showImageLibraryWarnings(bool show, const std::string& prefix) {
    warningPrefix = prefix;
    warningsShown = show;
}

LoadStatus loadImage(const std::string& path, const LoadRequest& request, RgbImage& image, std::string* error) {
    image = RgbImage{};
    if (!startLibrary(error)) return LoadStatus::badData;
    std::vector<uint8_t> bytes;  // alive as long as the sources that read it
    const LoadStatus status = readInput(path, bytes, error);
    if (status != LoadStatus::ok) return status;
    Source source(vips_source_new_from_memory(bytes.data(), bytes.size()));
    if (!source) {
        setError(error, "cannot read: " + libraryError());
        return LoadStatus::badData;
    }

    if (!vips_foreign_find_load_source(source.get()) &&
        !(loadImageModules() && vips_foreign_find_load_source(source.get()))) {
        vips_error_clear();
        setError(error, "not a picture picexe can read (it reads JPEG, PNG, GIF, WebP, TIFF, HEIF, SVG and more)");
        return LoadStatus::badData;
    }
    Image header(vips_image_new_from_source(source.get(), "", "access", VIPS_ACCESS_SEQUENTIAL, nullptr));
    if (!header) {
        setError(error, "the picture is damaged: " + libraryError());
        return LoadStatus::badData;
    }
    int width = vips_image_get_width(header.get());
    int height = vips_image_get_height(header.get());
    if (vips_image_get_orientation_swap(header.get())) std::swap(width, height);
    // The loader converts CMYK by its profile itself.
    const bool cmyk = vips_image_guess_interpretation(header.get()) == VIPS_INTERPRETATION_CMYK;
    header.reset();
    if (width < 1 || height < 1 || uint32_t(width) > MAX_SOURCE_SIDE || uint32_t(height) > MAX_SOURCE_SIDE ||
        uint64_t(width) * uint64_t(height) > MAX_SOURCE_PIXELS) {
        setError(error, "the picture is " + withThousands(uint64_t(width)) + " x " + withThousands(uint64_t(height)) +
                            " pixels; picexe reads at most " + withThousands(MAX_SOURCE_SIDE) + " on a side and " +
                            withThousands(MAX_SOURCE_PIXELS) + " in all: scale it down first");
        return LoadStatus::tooLarge;
    }
    Frame frame;
    if (!frameFor(width, height, request.frame, frame, error)) return LoadStatus::tooLarge;

    // A source of its own for the decoding, read from the start.
    source.reset(vips_source_new_from_memory(bytes.data(), bytes.size()));
    if (!source) {
        setError(error, "cannot read: " + libraryError());
        return LoadStatus::badData;
    }
    VipsImage* out = nullptr;
    if (vips_thumbnail_source(source.get(), &out, frame.scaled.width, "height", frame.scaled.height, "size",
                              VIPS_SIZE_FORCE, "fail_on", VIPS_FAIL_ON_ERROR,
                              // Some loaders take it only this way.
                              "option_string", "fail_on=error", nullptr) != 0) {
        setError(error, "the picture is damaged: " + libraryError());
        return LoadStatus::badData;
    }
    Image picture(out);
    if (frame.kept.width != frame.scaled.width || frame.kept.height != frame.scaled.height) {
        if (vips_extract_area(picture.get(), &out, frame.left, frame.top, frame.kept.width, frame.kept.height,
                              nullptr) != 0) {
            setError(error, "cannot cut the picture: " + libraryError());
            return LoadStatus::badData;
        }
        picture.reset(out);
    }
    if (!cmyk) picture = convertedByProfile(std::move(picture), error);
    if (picture) picture = toRgb(std::move(picture), request.background, error);
    if (!picture) return LoadStatus::badData;

    // The whole pipeline runs here: decoding, scaling, conversion.
    size_t size = 0;
    void* pixels = vips_image_write_to_memory(picture.get(), &size);
    if (!pixels) {
        setError(error, "the picture is damaged or cut short: " + libraryError());
        return LoadStatus::badData;
    }
    std::unique_ptr<void, decltype(&g_free)> owned(pixels, g_free);
    if (picture->Xsize != frame.kept.width || picture->Ysize != frame.kept.height ||
        size != size_t(frame.kept.width) * size_t(frame.kept.height) * 3) {
        setError(error, "the image library gave a picture of another size");
        return LoadStatus::badData;
    }
    image.width = frame.kept.width;
    image.height = frame.kept.height;
    image.rgb.assign(static_cast<uint8_t*>(pixels), static_cast<uint8_t*>(pixels) + size);
    return LoadStatus::ok;
}

bool encodeImage(const std::string& name, const RgbImage& image, std::vector<uint8_t>& bytes, std::string* error) {
    bytes.clear();
    if (!startLibrary(error)) return false;
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || name.find('/', dot) != std::string::npos) {
        setError(error, "the name " + name + " has no suffix to tell the format");
        return false;
    }
    Image picture(vips_image_new_from_memory(image.rgb.data(), image.rgb.size(), image.width, image.height, 3,
                                             VIPS_FORMAT_UCHAR));
    if (!picture) {
        setError(error, "cannot encode the picture: " + libraryError());
        return false;
    }
    picture->Type = VIPS_INTERPRETATION_sRGB;
    void* buffer = nullptr;
    size_t size = 0;
    if (vips_image_write_to_buffer(picture.get(), name.substr(dot).c_str(), &buffer, &size, nullptr) != 0) {
        setError(error, "cannot write " + name.substr(dot) + " pictures: " + libraryError());
        return false;
    }
    bytes.assign(static_cast<uint8_t*>(buffer), static_cast<uint8_t*>(buffer) + size);
    g_free(buffer);
    return true;
}
