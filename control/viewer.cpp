// The viewer sequence: each step once, in this order.
#include "control/viewer.h"

#include "adapters/adapter_table.h"
#include "adapters/detect.h"
#include "adapters/mode_setup.h"
#include "control/switches.h"
#include "control/text_mode.h"
#include "control/texts.h"
#include "control/timed_wait.h"
#include "control/viewer_data.h"
#include "palette/fade.h"
#include "picture/draw.h"
#include "picture/layout.h"
#include "platform/platform.h"

namespace {

// Both fades run only where the palette lives in a VGA DAC and the picture
// has colours of its own.
bool fadeWanted() {
    return viewer.options.fade != 0 && paletteInDac(viewer.options.adapter) && pictureHeader().bitsPerPixel != 1;
}

void settleAdapter() {
    if (viewer.options.adapter != ADAPTER_NONE) return;  // a switch chose it
    detectAdapter();
    if (viewer.options.adapter == ADAPTER_NONE) {
        dosPrint(NO_ADAPTER_TEXT);
        dosPrint(USAGE_TEXT);
        dosExit(EXIT_NO_ADAPTER);
    }
    const PictureHeader& header = pictureHeader();
    if (header.bitsPerPixel > 4 && (header.width > 320 || header.height > 200)) {
        viewer.options.adapter = probeSuperVga();
        if (isSuperVga(viewer.options.adapter)) viewer.options.banked = 0xFF;
    }
}

void waitForTheViewer() {
    uint16_t seconds = viewer.options.waitSeconds;
    if (seconds == WAIT_FOR_KEY) {
        viewer.exitKey = biosReadKey();
    } else if (seconds != 0) {
        waitTimed();
    }
}

}  // namespace

void runViewer() {
    locatePictureData();
    parseSwitches();
    settleAdapter();
    if (!setDisplayMode()) {
        dosPrint(INAPPROPRIATE_TEXT);
        dosExit(EXIT_INAPPROPRIATE);
    }
    drawPicture();
    trace(TRACE_DRAWN);
    if (fadeWanted()) fadeIn();
    trace(TRACE_WAIT_STARTED);
    waitForTheViewer();
    trace(TRACE_DISPLAY_ENDED);
    if (fadeWanted()) fadeOut();
    restoreTextMode();
    dosExit(viewer.exitKey);
}
