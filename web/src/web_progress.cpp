// The JPEG decoder's rows, told to the page's worker as they are decoded:
// the worker sets Module.onJpegRows while it makes a picture from a JPEG.
#include <emscripten/emscripten.h>

#include "web/src/page_jpeg.h"

namespace {

EM_JS(void, tellJpegRows, (int rowsDone, int rows), {
    if (Module["onJpegRows"]) Module["onJpegRows"](rowsDone, rows);
});

[[maybe_unused]] const bool told = (setJpegRowsDecoded(tellJpegRows), true);

}  // namespace
