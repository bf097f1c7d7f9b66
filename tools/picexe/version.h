// The version that `picexe --version` and the manual page give.
#pragma once

#define PICEXE_VERSION "1.0"
