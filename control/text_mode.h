// The return to text mode at the end of a run that showed the picture.
#pragma once

// BIOS mode 7 after a Hercules run (its 6845 first programmed back for
// text), mode 3 after every other; nothing with /DIS.
void restoreTextMode();
