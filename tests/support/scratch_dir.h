// A folder of its own for the running test: PREFIX, the process id and the
// test's name under the system's temporary folder, so that tests run at
// once (ctest -j) never share one. Emptied first, in case an earlier run
// of the same process id left it behind; the test removes it.
#pragma once

#include <filesystem>
#include <string>

std::filesystem::path testScratchDir(const std::string& prefix);
