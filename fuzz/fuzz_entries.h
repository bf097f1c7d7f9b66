// The entry functions of the fuzz targets. Each takes one input of any
// length, runs it through one part of picstub and aborts, with a line on
// standard error, when the outcome is not one of the defined ones. The
// libFuzzer targets (fuzz/fuzz_target.cpp) and the replay of the saved
// findings (tests/fuzz_regression_test.cpp) call the same functions.
#pragma once

#include <stddef.h>
#include <stdint.h>

// A self-executing picture run on the model PC, with a command tail, keys
// and a modelled card taken from the input (see fuzz_entries.cpp for the
// input's layout).
void fuzzViewer(const uint8_t* data, size_t size);

// The scan-line decoder alone: counts, destination, variant and code from
// the input, checked against a reference decoding.
void fuzzDecoder(const uint8_t* data, size_t size);

// `picexe info` (text and --json) and `picexe extract` on the input as a file.
void fuzzPictureFile(const uint8_t* data, size_t size);

// `picexe make` on the input as a PNG, with options from its first bytes.
void fuzzMake(const uint8_t* data, size_t size);

// The web page's own JPEG decoding on the input's JPEG, scaled to a size
// from its first two bytes.
void fuzzPageJpeg(const uint8_t* data, size_t size);

// The targets by name, for the replay: "viewer", "decoder",
// "picture_file", "make", "page_jpeg". nullptr for any other name.
using FuzzEntry = void (*)(const uint8_t*, size_t);
FuzzEntry fuzzEntryByName(const char* name);
