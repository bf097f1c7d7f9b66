// Picture loading through libvips.
//
// Every picture goes through vips_thumbnail: it picks the loader by the
// file's contents, asks loaders that can (JPEG, WebP, HEIF, SVG) to decode
// at a reduced size, turns the picture upright, converts a CMYK picture by
// its profile to sRGB and resamples the rest of the way. An RGB picture's
// embedded colour profile then converts its scaled pixels to sRGB
// (colour_profile.h). Nothing is decoded before the header has been checked
// against the source bounds and the memory the load takes (load_memory.h).
// BMP, PCX and TGA come through the library's module of a general-purpose
// converter, which reads from memory only; the converter's other kinds are
// kept out.
#include "tools/lib/image_load.h"

#include <ctype.h>
#include <errno.h>
#include <stdlib.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <optional>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include <gmodule.h>
#include <vips/vips.h>

#include "tools/lib/colour_profile.h"
#include "tools/lib/image_input.h"
#include "tools/lib/load_memory.h"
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
    static std::once_flag once;
    static bool loaded = false;
    std::call_once(once, [] {
        for (const char* name : {"vips-heif.so", "vips-jxl.so", "vips-magick.so"}) {
            const std::string path = std::string(PICSTUB_VIPS_MODULE_DIR) + "/" + name;
            if (GModule* module = g_module_open(path.c_str(), GModuleFlags(G_MODULE_BIND_LAZY | G_MODULE_BIND_LOCAL))) {
                g_module_make_resident(module);
                loaded = true;
            }
        }
    });
    return loaded;
}

namespace {

// The library builds its error text up in one process-wide buffer, which
// every thread writes and clears. Loads run side by side under a shared
// hold of this; one that fails on the library's reason runs again alone,
// under the exclusive hold, so that the reason it reads is its own.
std::shared_mutex libraryErrors;
thread_local bool reasonFromLibrary = false;

// The first line of the library's error text, and the buffer cleared.
std::string libraryError() {
    reasonFromLibrary = true;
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

namespace {

// The formats of DOS-era painting programs and scanners that picexe reads
// through the module of a general-purpose converter: a Windows or OS/2
// bitmap, a PCX and a Targa file, told by their headers. The converter
// reads many more kinds; those are not let through.
bool isDosFormat(const uint8_t* bytes, size_t size) {
    if (size >= 18 && bytes[0] == 'B' && bytes[1] == 'M') {
        const uint32_t header = uint32_t(bytes[14]) | uint32_t(bytes[15]) << 8 | uint32_t(bytes[16]) << 16 |
                                uint32_t(bytes[17]) << 24;
        for (uint32_t known : {12u, 16u, 40u, 52u, 56u, 64u, 108u, 124u}) {
            if (header == known) return true;
        }
        return false;
    }
    if (size >= 128 && bytes[0] == 0x0A && (bytes[1] <= 5 && bytes[1] != 1) && bytes[2] <= 1 &&
        (bytes[3] == 1 || bytes[3] == 2 || bytes[3] == 4 || bytes[3] == 8)) {
        return true;
    }
    if (size >= 18) {
        const uint8_t mapType = bytes[1];
        const uint8_t type = bytes[2] & 0xF7;  // 8: run-length coded
        const uint8_t depth = bytes[16];
        const bool width = bytes[12] | bytes[13];
        const bool height = bytes[14] | bytes[15];
        if (mapType <= 1 && (type == 1 || type == 2 || type == 3) && (type != 1 || mapType == 1) &&
            (depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32) && width && height) {
            return true;
        }
    }
    return false;
}

// The loader's class name says what it reads: "VipsForeignLoadNsgifSource".
LoaderKind kindOfLoader(std::string name) {
    for (char& c : name) c = char(tolower(static_cast<unsigned char>(c)));
    static const struct {
        const char* word;
        LoaderKind kind;
    } kinds[] = {{"jpeg", LoaderKind::jpeg}, {"png", LoaderKind::png},   {"gif", LoaderKind::gif},
                 {"webp", LoaderKind::webp}, {"tiff", LoaderKind::tiff}, {"heif", LoaderKind::heif},
                 {"jxl", LoaderKind::jxl},   {"svg", LoaderKind::svg},   {"magick", LoaderKind::dosFormat}};
    for (const auto& k : kinds) {
        if (name.find(k.word) != std::string::npos) return k.kind;
    }
    return LoaderKind::other;
}

int intField(VipsImage* image, const char* name, int otherwise) {
    int value = otherwise;
    if (vips_image_get_typeof(image, name) && vips_image_get_int(image, name, &value) != 0) {
        vips_error_clear();
        value = otherwise;
    }
    return value;
}

// The input as the library reads it: from memory when it is held there,
// from the file itself otherwise, each time from its start.
// nullptr, with the reason, when it cannot be read.
Source sourceOf(const ImageInput& input, std::string* error) {
    Source source;
    if (input.heldBytes()) {
        source.reset(vips_source_new_from_memory(input.heldBytes(), input.heldSize()));
    } else if (lseek(input.fileDescriptor(), 0, SEEK_SET) == 0) {
        source.reset(vips_source_new_from_descriptor(input.fileDescriptor()));
    }
    if (!source) setError(error, "cannot read: " + libraryError());
    return source;
}

// The loader that reads `source`, with the loadable modules loaded first
// when none of the library's own loaders does; nullptr for none.
const char* findLoader(VipsSource* source) {
    const char* found = vips_foreign_find_load_source(source);
    if (!found && loadImageModules()) found = vips_foreign_find_load_source(source);
    return found;
}

const char* const NOT_A_PICTURE =
    "not a picture picexe can read (it reads JPEG, PNG, GIF, WebP, TIFF, HEIF, SVG, BMP, PCX, TGA and more)";

// One go at the whole load, from the input's start.
LoadStatus loadOnce(ImageInput& input, const LoadRequest& request, RgbImage& image, std::string* error) {
    Source source = sourceOf(input, error);
    if (!source) return LoadStatus::badData;
    const char* found = findLoader(source.get());
    // The converter's module reads from memory only.
    const bool fromMemory = !found && isDosFormat(input.start(), input.startSize());
    // The file's bytes while they are held and their picture is not yet
    // known: charged to the share like every load, so that a batch does not
    // hold several such files at once beyond the bound.
    std::optional<LoadMemoryHold> holding;
    // However the load ends, the file's bytes go before the hold does (this
    // scope's objects end in reverse order), so that the next load waiting
    // on the share never finds them still in memory.
    struct FileRelease {
        ImageInput& input;
        ~FileRelease() { input.releaseHeldFile(); }
    } release{input};
    if (fromMemory) {
        // The file alone may be more than the bound holds: then it is not
        // read at all.
        LoadShape file;
        file.kind = LoaderKind::dosFormat;
        file.inputBytes = input.size();
        if (loadMemoryBytes(file) > loadMemoryShare()) {
            setError(error, "the file is " + withThousands(input.size()) +
                                " bytes, too many to hold within picexe's bound of " +
                                withThousands(MEMORY_BOUND >> 20) + " MB: " + lessMemoryAdvice(file));
            return LoadStatus::tooLarge;
        }
        holding.emplace(loadMemoryBytes(file));
        const LoadStatus held = input.holdWhole(error);
        if (held != LoadStatus::ok) return held;
        found = vips_foreign_find_load_buffer(input.heldBytes(), input.heldSize());
    }
    if (!found) {
        vips_error_clear();
        setError(error, NOT_A_PICTURE);
        return LoadStatus::badData;
    }
    const std::string loader = found;
    LoadShape shape;
    shape.kind = kindOfLoader(loader);
    if (shape.kind == LoaderKind::dosFormat && !fromMemory) {
        setError(error, NOT_A_PICTURE);
        return LoadStatus::badData;
    }
    Image header(fromMemory ? vips_image_new_from_buffer(input.heldBytes(), input.heldSize(), "", "access",
                                                         VIPS_ACCESS_SEQUENTIAL, nullptr)
                            : vips_image_new_from_source(source.get(), "", "access", VIPS_ACCESS_SEQUENTIAL, nullptr));
    if (!header) {
        setError(error, "the picture is damaged: " + libraryError());
        return LoadStatus::badData;
    }
    int width = vips_image_get_width(header.get());
    int height = vips_image_get_height(header.get());
    if (vips_image_get_orientation_swap(header.get())) std::swap(width, height);
    // The loader converts CMYK by its profile itself.
    const bool cmyk = vips_image_guess_interpretation(header.get()) == VIPS_INTERPRETATION_CMYK;
    shape.width = uint64_t(std::max(width, 0));
    shape.height = uint64_t(std::max(height, 0));
    shape.bands = header->Bands;
    shape.sixteenBit = header->BandFmt == VIPS_FORMAT_USHORT || header->BandFmt == VIPS_FORMAT_SHORT;
    shape.interlaced = intField(header.get(), "interlaced", 0) != 0;
    shape.pages = intField(header.get(), VIPS_META_N_PAGES, 1);
    const char* subsample = nullptr;
    shape.chromaSubsampled = vips_image_get_typeof(header.get(), "jpeg-chroma-subsample") &&
                             vips_image_get_string(header.get(), "jpeg-chroma-subsample", &subsample) == 0 &&
                             strcmp(subsample, "4:4:4") != 0;
    header.reset();
    source.reset();
    // Vector art is drawn at the size it is made at: no source bound.
    if (width < 1 || height < 1 ||
        (shape.kind != LoaderKind::svg &&
         (uint32_t(width) > MAX_SOURCE_SIDE || uint32_t(height) > MAX_SOURCE_SIDE ||
          uint64_t(width) * uint64_t(height) > MAX_SOURCE_PIXELS))) {
        setError(error, "the picture is " + withThousands(uint64_t(width)) + " x " + withThousands(uint64_t(height)) +
                            " pixels; picexe reads at most " + withThousands(MAX_SOURCE_SIDE) + " on a side and " +
                            withThousands(MAX_SOURCE_PIXELS) + " in all: scale it down first");
        return LoadStatus::tooLarge;
    }
    Frame frame;
    if (!frameFor(width, height, request.frame, frame, error)) return LoadStatus::tooLarge;

    // What is in memory while it loads: the input where it is held, or the
    // whole file where the loader maps it (those that hold the picture).
    shape.inputBytes = input.heldBytes() ? input.heldSize() : holdsWholePicture(shape) ? input.size() : 0;
    shape.keptPixels = uint64_t(frame.scaled.width) * uint64_t(frame.scaled.height);
    const uint64_t needed = loadMemoryBytes(shape);
    if (needed > loadMemoryShare()) {
        setError(error, "loading this " + withThousands(shape.width) + " x " + withThousands(shape.height) +
                            " picture takes about " + withThousands((needed + (1u << 20) - 1) >> 20) +
                            " MB, more than picexe's bound of " + withThousands(MEMORY_BOUND >> 20) +
                            " MB: " + lessMemoryAdvice(shape));
        return LoadStatus::tooLarge;
    }
    // The file's hold becomes the whole load's (which counts the file too)
    // at once where the share has room. Where it has not, the file's bytes
    // go with its hold and are read again once the whole load's hold is
    // had: no load waits while it holds memory, so no two wait on each
    // other, and none finds another's bytes still held.
    if (!holding || !holding->growTo(needed)) {
        input.releaseHeldFile();
        holding.reset();
        holding.emplace(needed);
        if (fromMemory) {
            const LoadStatus held = input.holdWhole(error);
            if (held != LoadStatus::ok) return held;
        }
    }

    VipsImage* out = nullptr;
    int failed = 0;
    if (fromMemory) {
        failed = vips_thumbnail_buffer(const_cast<uint8_t*>(input.heldBytes()), input.heldSize(), &out,
                                       frame.scaled.width, "height", frame.scaled.height, "size", VIPS_SIZE_FORCE,
                                       "fail_on", VIPS_FAIL_ON_ERROR, "option_string", "fail_on=error", nullptr);
    } else {
        source = sourceOf(input, error);
        if (!source) return LoadStatus::badData;
        failed = vips_thumbnail_source(source.get(), &out, frame.scaled.width, "height", frame.scaled.height, "size",
                                       VIPS_SIZE_FORCE, "fail_on", VIPS_FAIL_ON_ERROR,
                                       // Some loaders take it only this way.
                                       "option_string", "fail_on=error", nullptr);
    }
    if (failed) {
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

}  // namespace

LoadStatus loadImage(const std::string& path, const LoadRequest& request, RgbImage& image, std::string* error) {
    image = RgbImage{};
    if (!startLibrary(error)) return LoadStatus::badData;
    ImageInput input;
    LoadStatus status = input.open(path, error);
    if (status != LoadStatus::ok) return status;
    // A stream of no kind the library knows is refused on its first bytes:
    // /dev/zero is not read for long.
    const bool known = [&] {
        std::shared_lock<std::shared_mutex> shared(libraryErrors);
        Source start(vips_source_new_from_memory(input.start(), input.startSize()));
        const bool kind = start && (findLoader(start.get()) || isDosFormat(input.start(), input.startSize()));
        vips_error_clear();
        return kind;
    }();
    if (!known) {
        setError(error, NOT_A_PICTURE);
        return LoadStatus::badData;
    }
    status = input.readRest(error);
    if (status != LoadStatus::ok) return status;
    {
        std::shared_lock<std::shared_mutex> shared(libraryErrors);
        reasonFromLibrary = false;
        status = loadOnce(input, request, image, error);
        if (status == LoadStatus::ok || !reasonFromLibrary) return status;
    }
    std::unique_lock<std::shared_mutex> alone(libraryErrors);
    vips_error_clear();
    image = RgbImage{};
    return loadOnce(input, request, image, error);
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
