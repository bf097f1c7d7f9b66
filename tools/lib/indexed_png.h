// Writing the indexed PNGs that picexe extracts from self-executing pictures.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

// Writes an indexed PNG of `bitDepth` 1, 2, 4 or 8 bits with the first
// `colours` entries of `palette` (red, green, blue) into `png`. `indices`
// holds one entry number a pixel, row-major.
bool encodeIndexedPng(int width, int height, int bitDepth, const uint8_t* palette, int colours,
                      const std::vector<uint8_t>& indices, std::vector<uint8_t>& png, std::string* error);
