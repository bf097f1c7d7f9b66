// The return to text mode at the end of a run that showed the picture.
#pragma once

// The adapter's text mode (setTextMode); nothing with /DIS.
void restoreTextMode();
