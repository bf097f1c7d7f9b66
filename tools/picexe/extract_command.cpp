// picexe extract: the picture of a self-executing picture as an indexed PNG.
#include <stdio.h>

#include <memory>
#include <string>
#include <vector>

#include "tools/lib/indexed_png.h"
#include "tools/lib/output_file.h"
#include "tools/lib/rgb_image.h"
#include "tools/lib/picture_decode.h"
#include "tools/lib/picture_file.h"
#include "tools/picexe/commands.h"
#include "tools/picexe/batch.h"
#include "tools/picexe/exit_codes.h"
#include "tools/picexe/messages.h"
#include "tools/picexe/picture_input.h"

namespace {

void extractOne(const std::string& file, const std::string& outputPath, Replace replace) {
    OutputFile output;
    std::string error;
    if (!output.open(outputPath, &error, replace)) failCommand(EXIT_CANNOT_WRITE, error);
    std::vector<uint8_t> bytes;
    PictureFile picture;
    readPictureOrFail(file, bytes, picture);
    DecodedPicture decoded;
    if (!decodePicture(picture.header, picture.data, MAX_IMAGE_PIXELS, decoded, &error)) {
        failCommand(EXIT_BAD_DATA, file + ": " + error);
    }
    const PictureColours colours = pictureColours(decoded.bitsPerPixel, picture.palette);
    std::vector<uint8_t> png;
    if (!encodeIndexedPng(decoded.width, decoded.height, colours.pngDepth, colours.palette.data(), colours.colours,
                          decoded.indices, png, &error)) {
        failCommand(EXIT_INTERNAL, error);
    }
    if (!output.commit(png, &error)) failCommand(EXIT_CANNOT_WRITE, error);
    detail("extract", outputPath + ": " + std::to_string(decoded.width) + " x " + std::to_string(decoded.height) +
                          ", " + std::to_string(colours.colours) + " colours");
}

void extract(const BatchOptions& options) {
    const std::vector<BatchItem> items = planOutputs("extract", options, OutputNaming::png);
    runBatch("extract", options, items, [](const BatchItem& item) {
        extractOne(item.input, item.output, item.replace);
    });
}

}  // namespace

void addExtractCommand(CLI::App& app) {
    auto options = std::make_shared<BatchOptions>();
    CLI::App* command = app.add_subcommand("extract", "Write the picture of a self-executing picture as a PNG");
    command->footer(std::string("The whole picture as its header describes it, every line and every pixel, decoded "
                                "on the host, as an indexed PNG in the picture's own palette (1 bit: black and white).\n") +
                    EXIT_STATUS_HELP);
    addBatchOptions(command, *options, "The self-executing pictures (.EXE)",
                    "The PNG to write (default: NAME.png in the current folder)");
    command->callback([options]() { runCommand("extract", [&] { extract(*options); }); });
}
