// A folder of its own for the running test: PREFIX, the process id and the
// test's name under the system's temporary folder, so that tests run at
// once (ctest -j) never share one. Emptied first, in case an earlier run
// of the same process id left it behind; the test removes it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <utility>

std::filesystem::path testScratchDir(const std::string& prefix);

// A fixture whose every test has such a folder (dir_), made in SetUp and
// removed in TearDown; path(NAME) is a file in it. A fixture with more to
// set up calls ScratchDirTest::SetUp() first.
class ScratchDirTest : public ::testing::Test {
protected:
    explicit ScratchDirTest(std::string prefix) : prefix_(std::move(prefix)) {}
    void SetUp() override { dir_ = testScratchDir(prefix_); }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    std::filesystem::path dir_;

private:
    std::string prefix_;
};

// The names in a folder, for "nothing was left behind" and "these were
// written".
std::set<std::string> namesIn(const std::filesystem::path& folder);
