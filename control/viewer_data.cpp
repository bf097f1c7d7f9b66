// The viewer's one data area.
#include "control/viewer_data.h"

constinit ViewerData viewer;
