// The picexe commands called inside the calling process, as `picexe ARGS...`
// would run them, for the fuzz targets and their replay.
#pragma once

#include <string>
#include <vector>

// Parses args (without the program name) with the info, extract and make
// commands and runs the one named. Returns the exit status picexe would
// return: the command's status, or 64 for a command line it refuses.
int runPicexeInProcess(const std::vector<std::string>& args);
