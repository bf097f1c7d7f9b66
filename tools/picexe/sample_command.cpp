// picexe sample: writes the built-in picture as a PNG, or in any format the
// picture loader reads (JPEG, WebP, TIFF, ...) by the output's suffix.
#include <stdio.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "tools/lib/image_load.h"
#include "tools/lib/output_file.h"
#include "tools/lib/sample_image.h"
#include "tools/lib/screen_png.h"
#include "tools/picexe/commands.h"
#include "tools/picexe/exit_codes.h"

namespace {

// The formats sample writes, by the output's suffix; all but the PNG go
// through the image library, some through its loadable modules.
const struct {
    // Lower case and with the dot, because the result of lowerSuffix is compared with it as it
    // stands.
    const char* suffix;
    // True makes writeSample call loadImageModules before it encodes.
    bool module;
} FORMATS[] = {
    {".png", false},  {".jpg", false},  {".jpeg", false}, {".webp", false}, {".tif", false}, {".tiff", false},
    {".gif", false},  {".ppm", false},  {".pnm", false},  {".avif", true},  {".heic", true}, {".jxl", true},
};

// The last dot counts only after the last slash: "a.b/Pic.TIFF" gives ".tiff", while "a.b/pic"
// gives "". The unsigned char matters because tolower is undefined for negative char values.
std::string lowerSuffix(const std::string& name) {
    const size_t slash = name.rfind('/');
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string suffix = name.substr(dot);
    std::transform(suffix.begin(), suffix.end(), suffix.begin(), [](unsigned char c) { return char(tolower(c)); });
    return suffix;
}

// A suffix that is not in FORMATS is refused before the picture is made. Both "-" and a name
// without a suffix mean PNG.
void writeSample(const std::string& output, int width, int height, Replace replace) {
    const std::string suffix = output == "-" ? ".png" : lowerSuffix(output);
    const auto known = std::find_if(std::begin(FORMATS), std::end(FORMATS),
                                    [&](const auto& format) { return suffix == format.suffix; });
    // An empty suffix gets past this test with known at the end of the table; the PNG branch below
    // returns before known is dereferenced. For an unknown suffix the code relies on failCommand
    // not returning.
    if (!suffix.empty() && known == std::end(FORMATS)) {
        std::string names;
        for (const auto& format : FORMATS) names += std::string(names.empty() ? "" : ", ") + format.suffix;
        failCommand(EXIT_USAGE, "cannot tell a format by the suffix " + suffix + " of " + output +
                                    "; sample writes " + names);
    }
    std::string error;
    const ScreenImage sample = sampleImage(width, height);
    if (suffix.empty() || suffix == ".png") {
        if (!writeScreenPng(output, sample, &error, replace)) failCommand(EXIT_CANNOT_WRITE, error);
        return;
    }
    RgbImage image;
    image.width = sample.width;
    image.height = sample.height;
    // A pixel of 0x00112233 is appended as the bytes 0x11, 0x22, 0x33: red, green, blue, with the
    // top byte dropped.
    for (uint32_t pixel : sample.pixels) {
        image.rgb.insert(image.rgb.end(), {uint8_t(pixel >> 16), uint8_t(pixel >> 8), uint8_t(pixel)});
    }
    if (known->module) loadImageModules();
    std::vector<uint8_t> bytes;
    // The picture is encoded in memory first, so a failed encoding ends the command before
    // writeOutputFile is called.
    if (!encodeImage(output, image, bytes, &error)) failCommand(EXIT_CANNOT_WRITE, output + ": " + error);
    if (!writeOutputFile(output, bytes, &error, replace)) failCommand(EXIT_CANNOT_WRITE, error);
}

}  // namespace

void addSampleCommand(CLI::App& app) {
    struct Options {
        std::string output;
        int width = 640;
        int height = 480;
        bool force = false;
    };
    // CLI11 binds the options to these fields and fills them when it parses, after this function
    // has returned; the callback's copy of the pointer keeps them alive.
    auto options = std::make_shared<Options>();
    CLI::App* command = app.add_subcommand("sample", "Write the built-in picture (a landscape) as a PNG, JPEG, ...");
    command->footer("Exit status: 0; 64 bad usage (a suffix of no format sample writes); 69 picexe's picture "
                    "loading (picexe-images.so, for all but PNG) is missing or broken; 73 cannot write OUT.");
    command->add_option("-o,--output", options->output,
                        "The picture to write: OUT.png, or .jpg, .webp, .tif, .gif, .ppm, .avif, .heic, .jxl")
        ->required();
    // With both limits at 4096 the largest picture takes 50,331,648 bytes as RGB.
    command->add_option("--width", options->width, "Width in pixels")->check(CLI::Range(1, 4096))->capture_default_str();
    command->add_option("--height", options->height, "Height in pixels")->check(CLI::Range(1, 4096))->capture_default_str();
    command->add_flag("--force", options->force, "Replace OUT even when it is write-protected");
    command->callback([options]() {
        runCommand("sample", [&] {
            writeSample(options->output, options->width, options->height,
                        options->force ? Replace::any : Replace::writable);
        });
    });
}
