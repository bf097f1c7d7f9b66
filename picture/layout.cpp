// Where the picture's coded lines begin.
#include "picture/layout.h"

#include "platform/platform.h"

void locatePictureData() {
    // The first byte after the viewer's stack, which starts on a paragraph.
    pictureHeader().dataOffset = uint16_t(((IMAGE_STACK_OFFSET + 15) & ~15) + IMAGE_STACK_BYTES);
}
