// A folder of its own for the running test: PREFIX, the process id and the
// test's name under the system's temporary folder, so that tests run at
// once (ctest -j) never share one. Emptied first, in case an earlier run
// of the same process id left it behind; the test removes it.
#pragma once

#include <filesystem>
#include <set>
#include <string>

std::filesystem::path testScratchDir(const std::string& prefix);

// The names in a folder, for "nothing was left behind" and "these were
// written".
std::set<std::string> namesIn(const std::filesystem::path& folder);
