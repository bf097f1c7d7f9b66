// picexe sample: writes the built-in picture as a PNG, or in any format the
// picture loader reads (JPEG, WebP, TIFF, ...) by the output's suffix.
#include <stdio.h>

#include <algorithm>

#include "tools/lib/image_load.h"
#include "tools/lib/output_file.h"
#include "tools/lib/sample_image.h"
#include "tools/lib/screen_png.h"
#include "tools/picexe/commands.h"

void addSampleCommand(CLI::App& app) {
    struct Options {
        std::string output;
        int width = 640;
        int height = 480;
    };
    auto options = std::make_shared<Options>();
    CLI::App* command = app.add_subcommand("sample", "Write the built-in picture (a landscape) as a PNG, JPEG, ...");
    command->footer("Exit status: 0, or 73 when the PNG cannot be written.");
    command->add_option("-o,--output", options->output, "The picture to write: OUT.png, or .jpg, .webp, .tif, ...")
        ->required();
    command->add_option("--width", options->width, "Width in pixels")->check(CLI::Range(1, 4096))->capture_default_str();
    command->add_option("--height", options->height, "Height in pixels")->check(CLI::Range(1, 4096))->capture_default_str();
    command->callback([options]() {
        std::string error;
        const ScreenImage sample = sampleImage(options->width, options->height);
        std::string suffix = options->output.substr(std::min(options->output.rfind('.'), options->output.size()));
        std::transform(suffix.begin(), suffix.end(), suffix.begin(), [](unsigned char c) { return char(tolower(c)); });
        if (suffix != ".png" && suffix != "" && options->output != "-") {
            RgbImage image;
            image.width = sample.width;
            image.height = sample.height;
            for (uint32_t pixel : sample.pixels) {
                image.rgb.insert(image.rgb.end(), {uint8_t(pixel >> 16), uint8_t(pixel >> 8), uint8_t(pixel)});
            }
            std::vector<uint8_t> bytes;
            if (!encodeImage(options->output, image, bytes, &error) || !writeOutputFile(options->output, bytes, &error)) {
                fprintf(stderr, "picexe sample: %s\n", error.c_str());
                commandStatus() = 73;
            }
            return;
        }
        if (!writeScreenPng(options->output, sample, &error)) {
            fprintf(stderr, "picexe sample: %s\n", error.c_str());
            commandStatus() = 73;
        }
    });
}
