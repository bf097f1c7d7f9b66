// picexe info: what a self-executing picture holds, and how each display
// adapter would show it.
#include <stdio.h>

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "adapters/adapter_table.h"
#include "tools/lib/picture_card.h"
#include "tools/lib/picture_decode.h"
#include "tools/lib/picture_file.h"
#include "tools/picexe/commands.h"
#include "tools/picexe/exit_codes.h"
#include "tools/picexe/picture_input.h"

namespace {

using json = nlohmann::ordered_json;

struct InfoOptions {
    std::vector<std::string> files;
    bool json = false;
};

// The adapters, each as its switch chooses it: the viewer's own table.
using Adapter = AdapterFacts;

// What the mode set and the drawing loop make of the picture on one adapter.
struct AdapterView {
    std::string drivenAs;  // the adapter the switch really chooses
    std::string mode;
    int screenWidth = 0;
    int screenLines = 0;
    int colours = 0;
    bool banked = false;
    bool refused = false;
    std::string note;  // why refused, or a condition
    int shownWidth = 0;
    int shownLines = 0;
};

void setScreen(AdapterView& view, const char* mode, int width, int lines, int colours) {
    view.mode = mode;
    view.screenWidth = width;
    view.screenLines = lines;
    view.colours = colours;
}

AdapterView viewOn(const Adapter& adapter, const PictureHeader& header) {
    AdapterView view;
    const int bits = header.bitsPerPixel;
    // A super VGA switch chooses its card only for pictures of more than
    // 4 bits; otherwise it chooses the VGA.
    const bool toVga = (adapter.flags & ADAPTER_BANKED) && !(bits > 4);
    view.drivenAs = toVga ? "vga" : adapter.name;
    const uint16_t id = toVga ? 0x0009 : adapter.id;
    switch (id) {
    case 0x0001:
        setScreen(view, "BIOS mode 0x06", 640, 200, 2);
        view.refused = bits != 1;
        if (view.refused) view.note = "CGA shows only 1-bit pictures";
        break;
    case 0x0007:
        setScreen(view, "6845 graphics, page 0", 720, 348, 2);
        view.refused = bits != 1;
        if (view.refused) view.note = "Hercules shows only 1-bit pictures";
        break;
    case 0x0003:
        setScreen(view, "BIOS mode 0x10", 640, 350, 16);
        view.refused = bits > 4;
        if (view.refused) view.note = "EGA shows at most 4 bits per pixel";
        break;
    case 0x0009:
        if (bits > 4) {
            setScreen(view, "BIOS mode 0x13", 320, 200, 256);
        } else {
            setScreen(view, "BIOS mode 0x12", 640, 480, 16);
        }
        if (toVga) view.note = std::string(adapter.switchName) + " chooses the VGA for pictures of up to 4 bits";
        break;
    case 0x0101:
        setScreen(view, "VBE mode 0x0101", 640, 480, 256);
        view.banked = true;
        view.note = "refused when the card has no VESA BIOS Extension";
        break;
    default: {
        char mode[32];
        snprintf(mode, sizeof mode, "BIOS mode 0x%02X", id);
        setScreen(view, mode, 640, 480, 256);
        view.banked = true;
    }
    }
    // Bytes of video memory in one screen line (one plane line in 16 colours).
    const int screenBytes = view.colours == 256 ? view.screenWidth : view.screenWidth / 8;
    if (view.refused || bits <= 0) return view;
    // The drawing loop's store length, in bytes of a line or plane line.
    const bool planar = !(bits == 1 || bits > 4);
    const int lineBytes = planar ? (header.width + 7) / 8 : header.bytesPerLine;
    const int stored = std::max(0, std::min(lineBytes, screenBytes));
    const int pixelsStored = bits > 4 ? stored : stored * 8;
    view.shownWidth = std::max(0, std::min<int>(header.width, pixelsStored));
    const uint16_t lines = uint16_t(header.height);  // counted down unsigned
    view.shownLines = lines == 0 ? 0 : std::min<int>(lines, view.screenLines);
    return view;
}

std::string hex(unsigned value, int digits) {
    char text[16];
    snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

std::string colourText(const std::array<uint8_t, 768>& palette, int entry) {
    char text[8];
    snprintf(text, sizeof text, "%02X%02X%02X", palette[size_t(entry) * 3], palette[size_t(entry) * 3 + 1],
             palette[size_t(entry) * 3 + 2]);
    return text;
}

std::string creatorText(const PictureHeader& header) {
    const char* text = header.creatorText;
    size_t length = 0;
    while (length < CREATOR_TEXT_BYTES && text[length]) ++length;
    std::string result;
    for (size_t i = 0; i < length; ++i) {
        unsigned char c = uint8_t(text[i]);
        if (c >= 0x20 && c < 0x7F) {
            result += char(c);
        } else {
            char escaped[8];
            snprintf(escaped, sizeof escaped, "\\x%02X", c);
            result += escaped;
        }
    }
    return result;
}

std::string bitsMeaning(int bits) {
    if (bits == 1) return "one bit a pixel, black and white";
    if (bits >= 2 && bits <= 4) return std::to_string(bits) + " bit planes, " + std::to_string(1 << bits) + " colours";
    if (bits > 4) return "one byte a pixel, 256 colours";
    return "no kind of picture";
}

int paletteEntriesUsed(int bits) {
    if (bits >= 2 && bits <= 4) return 16;
    if (bits > 4) return 256;
    return 0;
}

json describe(const std::string& path, const PictureFile& picture) {
    const PictureHeader& header = picture.header;
    json info;
    info["file"] = path;
    info["fileBytes"] = picture.fileBytes;

    uint16_t lastPage, pages;
    dosSizeFields(picture.fileBytes, lastPage, pages);
    info["dosHeader"] = {
        {"lastPageBytes", picture.lastPageBytes},
        {"pages", picture.pages},
        {"fileBytesFromHeader",
         picture.pages == 0 ? 0 : (uint32_t(picture.pages) - (picture.lastPageBytes ? 1 : 0)) * 512u + picture.lastPageBytes},
        {"expectedLastPageBytes", lastPage},
        {"expectedPages", pages},
        {"matchesFile", lastPage == picture.lastPageBytes && pages == picture.pages},
    };

    json reserved = json::array();
    for (uint8_t byte : header.reserved) reserved.push_back(byte);
    info["header"] = {
        {"signature", header.signature},
        {"signatureValid", header.signature == PICTURE_SIGNATURE},
        {"versionMajor", header.versionMajor},
        {"versionMinor", header.versionMinor},
        {"dataOffset", header.dataOffset},
        {"width", header.width},
        {"height", header.height},
        {"bytesPerLine", header.bytesPerLine},
        {"bitsPerPixel", header.bitsPerPixel},
        {"bitsPerPixelMeaning", bitsMeaning(header.bitsPerPixel)},
        {"encoding", header.encoding},
        {"encodingName", header.encoding == ENCODING_RUN_LENGTH ? "run-length" : "stored"},
        {"reserved", reserved},
        {"creatorText", creatorText(header)},
    };

    json palette = json::array();
    for (int i = 0; i < paletteEntriesUsed(header.bitsPerPixel); ++i) palette.push_back(colourText(picture.palette, i));
    info["palette"] = palette;

    json data = {{"bytes", picture.data.size()}};
    LineLayout layout;
    std::string error;
    if (!lineLayout(header, layout, &error)) {
        data["readable"] = false;
        data["problem"] = error;
    } else {
        const DataWalk walk = walkPictureData(header, layout, picture.data);
        const bool complete = walk.linesWhole == header.height;
        data["readable"] = true;
        data["lines"] = header.height;
        data["linesWhole"] = walk.linesWhole;
        data["complete"] = complete;
        data["bytesMissing"] = walk.bytesMissing;
        data["bytesMissingIsLeast"] = layout.runLength && !complete;
        data["bytesAfterLastLine"] = complete ? picture.data.size() - walk.bytesUsed : 0;
        data["expectedBytes"] = complete ? walk.bytesUsed : picture.data.size() + walk.bytesMissing;
        uint32_t longestPair = 0;
        for (size_t y = 1; y < walk.lineBytes.size(); ++y) {
            longestPair = std::max(longestPair, walk.lineBytes[y - 1] + walk.lineBytes[y]);
        }
        data["firstLineBytes"] = walk.lineBytes.empty() ? 0 : walk.lineBytes[0];
        data["longestTwoLinesBytes"] = longestPair;
        const std::string problem = viewerLimitProblem(picture.fileBytes, walk.lineBytes);
        data["viewerCanLoad"] = problem.empty();
        data["viewerProblem"] = problem;
    }
    info["data"] = data;

    const int bits = header.bitsPerPixel;
    info["superVgaProbe"] = bits > 4 && (header.width > 320 || header.height > 200);
    json adapters = json::array();
    for (const Adapter& adapter : ADAPTER_FACTS) {
        const AdapterView view = viewOn(adapter, header);
        adapters.push_back({
            {"adapter", adapter.name},
            {"switch", adapter.switchName},
            {"drivenAs", view.drivenAs},
            {"mode", view.mode},
            {"screenWidth", view.screenWidth},
            {"screenLines", view.screenLines},
            {"colours", view.colours},
            {"banked", view.banked},
            {"refused", view.refused},
            {"note", view.note},
            {"shownWidth", view.shownWidth},
            {"shownLines", view.shownLines},
        });
    }
    info["adapters"] = adapters;
    // The card and DOSBox machine show and run choose without --card or
    // --machine, so that the page chooses as they do.
    const PictureCard& own = cardForPicture(header, picture.palette);
    info["madeFor"] = {{"card", own.card}, {"machine", own.machine}};
    return info;
}

void printText(const json& info) {
    const json& dos = info["dosHeader"];
    const json& header = info["header"];
    const json& data = info["data"];
    printf("file             %s, %s bytes\n", info["file"].get<std::string>().c_str(),
           withThousands(info["fileBytes"].get<uint64_t>()).c_str());
    printf("DOS header       %u bytes in the last page, %u pages: %s\n", dos["lastPageBytes"].get<unsigned>(),
           dos["pages"].get<unsigned>(),
           dos["matchesFile"].get<bool>()
               ? "matches the file"
               : ("does not match the file (it should say " + std::to_string(dos["expectedLastPageBytes"].get<unsigned>()) +
                  " and " + std::to_string(dos["expectedPages"].get<unsigned>()) + ")")
                     .c_str());
    printf("signature        %s%s\n", hex(header["signature"].get<unsigned>(), 4).c_str(),
           header["signatureValid"].get<bool>() ? "" : " (not 0xA7CE)");
    printf("version          %u.%u\n", header["versionMajor"].get<unsigned>(), header["versionMinor"].get<unsigned>());
    printf("dataOffset       %s\n", hex(header["dataOffset"].get<unsigned>(), 4).c_str());
    printf("width            %d\n", header["width"].get<int>());
    printf("height           %d\n", header["height"].get<int>());
    printf("bytesPerLine     %d\n", header["bytesPerLine"].get<int>());
    printf("bitsPerPixel     %d (%s)\n", header["bitsPerPixel"].get<int>(),
           header["bitsPerPixelMeaning"].get<std::string>().c_str());
    printf("encoding         %u (%s)\n", header["encoding"].get<unsigned>(),
           header["encodingName"].get<std::string>().c_str());
    std::string reserved;
    for (const json& byte : header["reserved"]) reserved += hex(byte.get<unsigned>(), 2).substr(2) + " ";
    printf("reserved         %s\n", reserved.c_str());
    printf("creatorText      \"%s\"\n", header["creatorText"].get<std::string>().c_str());
    const json& palette = info["palette"];
    if (palette.empty()) {
        printf("palette          not used (black and white)\n");
    } else {
        printf("palette          %zu entries", palette.size());
        for (size_t i = 0; i < palette.size(); ++i) {
            if (i % 8 == 0) printf("\n  %3zu:", i);
            printf(" %s", palette[i].get<std::string>().c_str());
        }
        printf("\n");
    }
    printf("data             %s bytes", withThousands(data["bytes"].get<uint64_t>()).c_str());
    if (!data["readable"].get<bool>()) {
        printf(": cannot be read, %s\n", data["problem"].get<std::string>().c_str());
    } else if (data["complete"].get<bool>()) {
        printf(": all %d lines", data["lines"].get<int>());
        const uint64_t after = data["bytesAfterLastLine"].get<uint64_t>();
        if (after) printf(", and %s bytes after the last line", withThousands(after).c_str());
        printf("\n");
    } else {
        printf(": ends in line %d of %d, %s%s bytes missing\n", data["linesWhole"].get<int>(), data["lines"].get<int>(),
               data["bytesMissingIsLeast"].get<bool>() ? "at least " : "",
               withThousands(data["bytesMissing"].get<uint64_t>()).c_str());
    }
    if (data["readable"].get<bool>()) {
        printf("line code        first line %s bytes (at most 54,928), longest two in a row %s (at most 65,521)\n",
               withThousands(data["firstLineBytes"].get<uint64_t>()).c_str(),
               withThousands(data["longestTwoLinesBytes"].get<uint64_t>()).c_str());
        printf("viewer           %s\n", data["viewerCanLoad"].get<bool>()
                                            ? "can load and walk the picture"
                                            : ("cannot show it: " + data["viewerProblem"].get<std::string>()).c_str());
    }
    printf("adapters\n");
    for (const json& adapter : info["adapters"]) {
        std::string line = adapter["adapter"].get<std::string>();
        line.resize(10, ' ');
        line += adapter["switch"].get<std::string>() + "  ";
        const std::string screen = std::to_string(adapter["screenWidth"].get<int>()) + "x" +
                                   std::to_string(adapter["screenLines"].get<int>()) + " " +
                                   std::to_string(adapter["colours"].get<int>()) + " colours";
        if (adapter["refused"].get<bool>()) {
            line += "refused: " + adapter["note"].get<std::string>();
        } else {
            line += adapter["mode"].get<std::string>() + ", " + screen;
            if (adapter["banked"].get<bool>()) line += ", banked";
            line += ": shows " + std::to_string(adapter["shownWidth"].get<int>()) + " x " +
                    std::to_string(adapter["shownLines"].get<int>());
            const std::string note = adapter["note"].get<std::string>();
            if (!note.empty()) line += " (" + note + ")";
        }
        printf("  %s\n", line.c_str());
    }
    const json& madeFor = info["madeFor"];
    printf("made for         the %s card, DOSBox's %s machine (what show and run choose without --card, --machine)\n",
           madeFor["card"].get<std::string>().c_str(), madeFor["machine"].get<std::string>().c_str());
    if (info["superVgaProbe"].get<bool>()) {
        printf("without a switch the viewer probes for a super VGA card (more than 4 bits, larger than 320x200)\n");
    }
}

json describeFile(const std::string& file) {
    std::vector<uint8_t> bytes;
    PictureFile picture;
    readPictureOrFail(file, bytes, picture);
    return describe(file, picture);
}

// One file: its description, as before. Several: each in turn (a blank line
// between them), or one JSON array in which a file that could not be read
// is {"file", "error"}; a failure does not stop the others.
void info(const InfoOptions& options) {
    if (options.files.size() == 1) {
        const json description = describeFile(options.files[0]);
        if (options.json) {
            printf("%s\n", description.dump(2).c_str());
        } else {
            printText(description);
        }
        return;
    }
    json all = json::array();
    int failures = 0;
    for (size_t i = 0; i < options.files.size(); ++i) {
        const std::string& file = options.files[i];
        int status = EXIT_DONE;
        std::string message;
        json description;
        if (!attempt([&] { description = describeFile(file); }, status, message)) {
            ++failures;
            if (message.find(file) == std::string::npos) message = file + ": " + message;
            errorLine("info", message);
            if (options.json) all.push_back({{"file", file}, {"error", message}});
            continue;
        }
        if (options.json) {
            all.push_back(description);
        } else {
            if (i > 0) printf("\n");
            printText(description);
            fflush(stdout);
        }
    }
    if (options.json) printf("%s\n", all.dump(2).c_str());
    if (failures) commandStatus() = EXIT_SOME_FAILED;
}

}  // namespace

void addInfoCommand(CLI::App& app) {
    auto options = std::make_shared<InfoOptions>();
    CLI::App* command = app.add_subcommand("info", "Show what a self-executing picture holds");
    command->footer(std::string("Prints every header field, the DOS header's size fields against the file, whether "
                                "the data holds every line, and for each adapter switch the mode it gives, whether "
                                "the mode set refuses the picture and how much of the picture shows, and the card and "
                                "DOSBox machine the picture was made for (JSON: madeFor.card, madeFor.machine), which "
                                "show and run choose when no card or machine is named.\n") +
                    EXIT_STATUS_HELP);
    command->add_option("FILES", options->files, "The self-executing pictures (.EXE)")->required();
    command->add_flag("--json", options->json, "Print the same as JSON (an array for several files)");
    command->callback([options]() { runCommand("info", [&] { info(*options); }); });
}
