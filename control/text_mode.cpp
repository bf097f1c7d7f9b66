// The return to text mode: the decision; the mode itself is the adapter's
// (setTextMode, adapters/mode_setup.cpp).
#include "control/text_mode.h"

#include "adapters/mode_setup.h"
#include "control/viewer_data.h"

void restoreTextMode() {
    if (viewer.options.keepGraphics != 0) return;  // /DIS
    setTextMode();
}
