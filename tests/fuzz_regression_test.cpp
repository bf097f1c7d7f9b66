// Replays every saved finding of the fuzz targets, fuzz/regressions/<target>/,
// through the entry function of that target. The entries abort on a failed
// check, the sanitized build (scripts/sanitize) on any sanitizer report, and
// an input that does not end within a minute fails here: each was a crash,
// a hang or a wrong outcome once.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/fuzz_entries.h"

namespace {

namespace fs = std::filesystem;

fs::path regressionFolder() { return fs::path(__FILE__).parent_path().parent_path() / "fuzz" / "regressions"; }

struct Finding {
    std::string target;
    fs::path file;
};

void PrintTo(const Finding& finding, std::ostream* out) { *out << finding.target << "/" << finding.file.filename().string(); }

std::vector<Finding> savedFindings() {
    std::vector<Finding> found;
    std::error_code error;
    for (const auto& target : fs::directory_iterator(regressionFolder(), error)) {
        if (!target.is_directory()) continue;
        for (const auto& file : fs::directory_iterator(target.path()))
            if (file.is_regular_file()) found.push_back({target.path().filename().string(), file.path()});
    }
    std::sort(found.begin(), found.end(), [](const Finding& a, const Finding& b) { return a.file < b.file; });
    return found;
}

class FuzzRegression : public ::testing::TestWithParam<Finding> {};

TEST_P(FuzzRegression, EndsWithADefinedOutcome) {
    const Finding& finding = GetParam();
    FuzzEntry entry = fuzzEntryByName(finding.target.c_str());
    ASSERT_NE(entry, nullptr) << "fuzz/regressions/" << finding.target << " names no fuzz target";
    std::ifstream in(finding.file, std::ios::binary);
    ASSERT_TRUE(in) << finding.file;
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto run = std::async(std::launch::async, [&] { entry(bytes.data(), bytes.size()); });
    if (run.wait_for(std::chrono::minutes(1)) == std::future_status::timeout) {
        ADD_FAILURE() << finding.file << " still runs after a minute";
        fflush(stdout);
        std::_Exit(1);  // the entry cannot be stopped from outside
    }
}

std::string testName(const ::testing::TestParamInfo<Finding>& info) {
    std::string name = info.param.target + "_" + info.param.file.filename().string();
    for (char& c : name)
        if (!isalnum(uint8_t(c))) c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Saved, FuzzRegression, ::testing::ValuesIn(savedFindings()), testName);

// The replay above has nothing to do when the folder is not where it looks.
TEST(FuzzRegressionFolder, HoldsTheSavedFindings) {
    EXPECT_GE(savedFindings().size(), 4u) << regressionFolder();
}

}  // namespace
