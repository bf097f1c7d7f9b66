// picexe sample: writes the built-in picture as a PNG.
#include <stdio.h>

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
    CLI::App* command = app.add_subcommand("sample", "Write the built-in picture (a landscape) as a PNG");
    command->footer("Exit status: 0, or 73 when the PNG cannot be written.");
    command->add_option("-o,--output", options->output, "The PNG to write")->required();
    command->add_option("--width", options->width, "Width in pixels")->check(CLI::Range(1, 4096))->capture_default_str();
    command->add_option("--height", options->height, "Height in pixels")->check(CLI::Range(1, 4096))->capture_default_str();
    command->callback([options]() {
        std::string error;
        if (!writeScreenPng(options->output, sampleImage(options->width, options->height), &error)) {
            fprintf(stderr, "picexe sample: %s\n", error.c_str());
            commandStatus() = 73;
        }
    });
}
