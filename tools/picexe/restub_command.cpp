// picexe restub: puts picexe's viewer into an existing self-executing picture.
#include <stdio.h>

#include <memory>
#include <string>
#include <vector>

#include "tools/lib/output_file.h"
#include "tools/lib/picture_file.h"
#include "tools/picexe/commands.h"
#include "tools/picexe/exit_codes.h"
#include "tools/picexe/picture_input.h"
#include "tools/picexe/viewer_image.h"

namespace {

struct RestubOptions {
    std::string file;
    std::string output;
    bool force = false;
};

void restub(const RestubOptions& options) {
    OutputFile output;
    std::string error;
    if (!output.open(options.output, &error, options.force ? Replace::any : Replace::writable)) {
        failCommand(EXIT_CANNOT_WRITE, error);
    }
    std::vector<uint8_t> bytes;
    PictureFile picture;
    readPictureOrFail(options.file, bytes, picture);
    if (picture.header.signature != PICTURE_SIGNATURE) {
        char text[80];
        snprintf(text, sizeof text, "holds no picture header (signature 0x%04X, not 0x%04X)", picture.header.signature,
                 unsigned(PICTURE_SIGNATURE));
        failCommand(EXIT_BAD_DATA, options.file + ": " + text);
    }
    // Header, palette and data go over byte for byte; only the viewer's
    // bytes and the DOS header are new.
    const std::vector<uint8_t> file =
        buildPictureFile(viewerImageForPictures("restub"), picture.header, picture.palette, picture.data);
    if (!output.commit(file, &error)) failCommand(EXIT_CANNOT_WRITE, error);
}

}  // namespace

void addRestubCommand(CLI::App& app) {
    auto options = std::make_shared<RestubOptions>();
    CLI::App* command = app.add_subcommand("restub", "Put this picexe's viewer into an existing self-executing picture");
    command->footer(std::string("Keeps the picture's header, palette and data byte for byte; FILE and OUT may be the "
                                "same file.\n") +
                    EXIT_STATUS_HELP);
    command->add_option("FILE", options->file, "The self-executing picture (.EXE)")->required();
    command->add_option("-o,--output", options->output, "The self-executing picture to write")->required();
    command->add_flag("--force", options->force, "Replace OUT even when it is write-protected");
    command->callback([options]() { runCommand("restub", [&] { restub(*options); }); });
}
