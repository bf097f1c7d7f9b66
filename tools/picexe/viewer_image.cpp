// The embedded DOS viewer (tools/embed_viewer.cmake writes the array).
#include "tools/picexe/viewer_image.h"

#include <stddef.h>
#include <stdio.h>

#include "tools/lib/picture_file.h"
#include "tools/picexe/messages.h"

extern const uint8_t EMBEDDED_VIEWER[];
extern const size_t EMBEDDED_VIEWER_BYTES;

bool haveDosViewer() { return EMBEDDED_VIEWER_BYTES != 0; }

std::vector<uint8_t> viewerImageForPictures(const char* command) {
    // Worked out once: a command making many pictures warns once.
    static const std::vector<uint8_t> image = [command] {
        std::vector<uint8_t> viewer;
        std::string error;
        if (haveDosViewer()) {
            std::vector<uint8_t> file(EMBEDDED_VIEWER, EMBEDDED_VIEWER + EMBEDDED_VIEWER_BYTES);
            if (viewerImageFromFile(file, viewer, &error)) return viewer;
            warn(command, "the built-in DOS viewer is unusable (" + error + ")");
        }
        warn(command, "picexe was built without the DOS viewer; the file holds a placeholder that only "
                      "'picexe show' can run");
        return hostViewerImage();
    }();
    return image;
}
