// Screens as PNG files: writing what the model's monitor shows (with the shape
// of its pixels in a pHYs chunk), reading any PNG back into 0xRRGGBB pixels,
// and comparing a screen with a reference picture.
#pragma once

#include <string>

#include "model/video_card.h"
#include "tools/lib/output_file.h"

// Writes an 8-bit RGB PNG. The pHYs chunk (unit unknown) holds the pixel
// shape: pixels per unit X = aspectY and Y = aspectX, so that one pixel is
// aspectX wide to aspectY high. False, with *error set, when the image is
// empty or the file cannot be written (`replace`: see output_file.h).
bool writeScreenPng(const std::string& path, const ScreenImage& image, std::string* error,
                    Replace replace = Replace::writable);

// Reads any PNG (grey, palette, 16-bit, alpha: alpha is dropped) into
// 0xRRGGBB pixels. The aspect comes from pHYs (aspectX = Y pixels per unit,
// aspectY = X pixels per unit, reduced), 1:1 without one. `graphics` is set
// and `mode` left 0.
bool readPng(const std::string& path, ScreenImage& image, std::string* error);

// Compares the pixels (and the size) of `actual` with the PNG at
// `referencePath`. On a mismatch, or when the reference cannot be read,
// writes `actual` as <name>-ACTUAL.png beside the reference (for
// "dir/name.png": "dir/name-ACTUAL.png") and returns false with *message
// saying what differs. The pixel shape is not compared.
bool matchesReferencePng(const ScreenImage& actual, const std::string& referencePath,
                         std::string* message);

// The name that matchesReferencePng writes a mismatching screen under.
std::string actualPngPath(const std::string& referencePath);
