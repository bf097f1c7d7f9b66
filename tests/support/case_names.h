// Readable names for the cases of a parameterised test, made of the case's
// own fields, for the name generator of INSTANTIATE_TEST_SUITE_P: ctest
// lists "Tails/SwitchScan.FillsTheOptions/W5_FAD_8bit" instead of the
// case's bytes. GoogleTest takes letters, digits and '_' only, and refuses
// to start when two cases of a suite get one name.
#pragma once

#include <initializer_list>
#include <string>

// The words that are not empty after spelling, joined by '_'. Within a
// word letters and digits stay, '/' goes (so the tail " /W5 /FAD" is W5_FAD
// and " /W5/FAD" W5FAD), '?' is spelt Query and '@' At, and every other
// run of characters becomes one '_'.
std::string caseName(std::initializer_list<std::string> words);

// "8bit" for 8.
std::string bitsWord(int bits);
