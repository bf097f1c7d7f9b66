// Screen comparison with PNG files of both screens on a failure
// (tests/support/screen_compare.h).
#include "tests/support/screen_compare.h"

#include <filesystem>
#include <string>

#include "tests/support/expected_screen.h"
#include "tools/lib/screen_png.h"

namespace {

// screen-diffs/SUITE.TEST-N, N counting the failures of one test from 1.
std::string failureStem() {
    static std::string lastTest;
    static int count = 0;
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string test = info ? std::string(info->test_suite_name()) + "." + info->name() : "no-test";
    // Counts on while the same test keeps failing: its files end in -1, -2 and so on, and another
    // test's failure starts again at 1.
    count = test == lastTest ? count + 1 : 1;
    // Kept before the slashes are replaced, because the next call compares the raw name; otherwise
    // a parameterised test would stay at 1 and overwrite its files.
    lastTest = test;
    for (char& c : test)
        if (c == '/') c = '_';  // parameterised tests
    return (std::filesystem::current_path() / "screen-diffs" / (test + "-" + std::to_string(count))).string();
}

}  // namespace

testing::AssertionResult sameScreen(const ScreenImage& expected, const ScreenImage& actual) {
    std::string difference = screenDifference(expected, actual);
    if (difference.empty()) return testing::AssertionSuccess();
    std::string stem = failureStem();
    std::error_code ignored;
    // An error here must not throw and hide the difference; the message below is built either way.
    std::filesystem::create_directories(std::filesystem::path(stem).parent_path(), ignored);
    std::string expectedPath = stem + "-expected.png", actualPath = stem + "-actual.png";
    std::string error;
    testing::AssertionResult failure = testing::AssertionFailure() << "screens differ: " << difference;
    // The second file is tried only after the first succeeded, so `error` belongs to the write
    // that failed.
    if (writeScreenPng(expectedPath, expected, &error) && writeScreenPng(actualPath, actual, &error))
        failure << "\n  expected: " << expectedPath << "\n  actual:   " << actualPath;
    else
        failure << "\n  (no PNG files: " << error << ")";
    return failure;
}
