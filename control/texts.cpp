// The viewer's messages. Lines end with CR LF; '$' ends each text for DOS.
#include "control/texts.h"

// Fixed strings for dosPrint, which stops at the first '$', so none may stand inside a message.
// parseSwitches prints this one and then VERSION_TEXT for '?'. Nothing ties the switches listed
// here to kSwitches, so change both together.
const char USAGE_TEXT[] =
    "       Command line display overrides:\r\n"
    "       /CGA - CGA card\r\n"
    "       /EGA - EGA card\r\n"
    "       /VGA - VGA and super VGA cards\r\n"
    "       /HER - Hercules monochrome card\r\n"
    "       /PAR - Paradise super VGA 640 by 480 - 512K or better\r\n"
    "       /OAK - Oak Technologies super VGA 640 by 480 - 512K or better\r\n"
    "       /ATI - ATI super VGA 640 by 480 - 512K or better\r\n"
    "       /TRI - Trident 8900 super VGA 640 by 480 - 512K or better\r\n"
    "       /TNG - Tseng Labs 4000 super VGA 640 by 480 - 512K or better\r\n"
    "       /VSA - VESA 640 by 480 - 512K or better\r\n"
    "       /VER - Displays version information\r\n"
    "       /DIS - Disables return to text mode\r\n"
    "       /Wnn - Wait nn seconds (00-99) and then exit\r\n"
    "       /KEY - Allows /Wnn switch to be interrupted by a keypress\r\n"
    "       /FAD - Fade in and out (VGA only)\r\n"
    "$";

// The address in the second line is made up: no such street exists.
const char VERSION_TEXT[] =
    "This is a self executing picture created by Pictavo, from Corvalle,\r\n"
    "0 Nowhere Lane, Corvalle, Imaginaria 00000. The version\r\n"
    "number of the software in this picture is 1.5.\r\n"
    "$";

// settleAdapter prints this and then USAGE_TEXT, so the user sees the switches that bypass
// detection, and exits with code 1.
const char NO_ADAPTER_TEXT[] = "No graphics card available\r\n$";

// Printed when setDisplayMode returns false, whether a switch or detection chose the adapter; the
// run exits with code 2 before drawPicture.
const char INAPPROPRIATE_TEXT[] = "Inappropriate video card.\r\n$";
