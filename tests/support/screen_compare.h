// Comparing two screens in a test. When they differ, the expected and the
// actual screen are written as PNG files beside the test's output
// (screen-diffs/ in the test's working folder, named after the test) and the
// failure message names both files with the first differing pixel.
#pragma once

#include <gtest/gtest.h>

#include "model/video_card.h"

testing::AssertionResult sameScreen(const ScreenImage& expected, const ScreenImage& actual);
