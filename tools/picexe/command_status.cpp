// The exit status that the picexe commands leave for main().
#include "tools/picexe/commands.h"

int& commandStatus() {
    static int status = 0;
    return status;
}
