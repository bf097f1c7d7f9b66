// A self-executing picture taken in by the page: what `picexe info` says
// about it, run as picexe runs it, and its picture decoded for a PNG.
#include <emscripten/emscripten.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tools/lib/rgb_image.h"
#include "tools/lib/picture_decode.h"
#include "tools/lib/picture_file.h"
#include "tools/picexe/commands.h"
#include "web/src/web_result.h"

namespace {

using json = nlohmann::json;

// The file in the module's memory file system, under its own name so that
// picexe info names it as the page's user knows it.
std::string placeFile(const uint8_t* file, size_t size, const std::string& name) {
    std::string base;
    for (char c : name) {
        if (c == '/' || c == '\\') base.clear();
        else if (c >= 0x20 && c < 0x7F) base += c;
    }
    if (base.empty() || base == "." || base == "..") base = "PICTURE.EXE";
    mkdir("/in", 0755);
    const std::string path = "/in/" + base;
    FILE* out = fopen(path.c_str(), "wb");
    if (!out) return "";
    const bool written = fwrite(file, 1, size, out) == size;
    fclose(out);
    return written ? base : "";
}

}  // namespace

extern "C" {

// Runs `picexe info NAME [--json]` on the file. Its standard output and
// standard error go to the worker's print functions; the status is
// picexe's exit status.
EMSCRIPTEN_KEEPALIVE int web_info(const uint8_t* file, size_t size, const char* name, int asJson) {
    const std::string placed = placeFile(file, size, name);
    if (placed.empty()) {
        fprintf(stderr, "picexe info: the file could not be placed in memory\n");
        return 71;
    }
    chdir("/in");
    CLI::App app{"picexe"};
    app.require_subcommand(1);
    addInfoCommand(app);
    std::vector<std::string> args = {placed, "info"};
    if (asJson) args.insert(args.begin(), "--json");
    int status = 0;
    try {
        app.parse(args);  // arguments last to first
        status = commandStatus();
    } catch (const CLI::ParseError& e) {
        fprintf(stderr, "picexe: %s\n", e.what());
        status = 64;
    }
    fflush(stdout);
    fflush(stderr);
    remove(placed.c_str());
    return status;
}

// The picture decoded as `picexe extract` decodes it: palette indices and
// the palette of an indexed PNG (1 bit: black and white).
EMSCRIPTEN_KEEPALIVE int web_extract(const uint8_t* file, size_t size) {
    webResult().bytes.clear();
    const std::vector<uint8_t> bytes(file, file + size);
    PictureFile picture;
    std::string error;
    if (!parsePictureFile(bytes, picture, &error)) {
        setResultError(error);
        return 1;
    }
    DecodedPicture decoded;
    if (!decodePicture(picture.header, picture.data, MAX_IMAGE_PIXELS, decoded, &error)) {
        setResultError(error);
        return 1;
    }
    const PictureColours shown = pictureColours(decoded.bitsPerPixel, picture.palette);
    const int colours = shown.colours, depth = shown.pngDepth;
    const size_t paletteAt = appendResultBytes(shown.palette.data(), size_t(colours) * 3);
    const size_t indicesAt = appendResultBytes(decoded.indices.data(), decoded.indices.size());
    setResultJson({{"ok", true},
                   {"width", decoded.width},
                   {"height", decoded.height},
                   {"bitDepth", depth},
                   {"colours", colours},
                   {"paletteOffset", paletteAt},
                   {"indicesOffset", indicesAt}});
    return 0;
}

}  // extern "C"
