// Turning a true-colour picture into palette indices for the viewer.
//
// Every palette entry is one that the display really shows: the VGA DAC
// keeps the top 6 bits of each component, and shows 6-bit level k as the
// 8-bit value (k << 2) | (k >> 4), so each component is chosen of that form
// and the picture on the screen has exactly the palette's colours. With
// `egaColours` the entries are chosen among the 64 colours of an EGA
// (levels 0x00, 0x55, 0xAA and 0xFF of each gun), which the viewer's EGA
// grading maps one to one, and which the DAC also shows unchanged.
#pragma once

#include <stdint.h>

#include <array>
#include <string>
#include <vector>

#include "tools/lib/rgb_image.h"

enum class Dither { floydSteinberg, ordered, none };
// "fs", "ordered" or "none".
bool parseDither(const std::string& text, Dither& dither);

// How the palette of 2 to 8 bits is chosen and the pixels mapped to it.
// The defaults are the measured best trade of quality and time on a corpus
// of photographs (bench/quality/corpus_quality.sh, bench/maker_bench.cpp):
// the library's search among the DAC's colours at speed 7 (4 with 16
// colours or fewer, where it costs less) in the picture at half its size,
// Lloyd refinement of that palette in the plain RGB distance on every
// pixel's colour, and Floyd-Steinberg that hands on 70% of each error where
// the picture is smooth (65% with 16 colours or fewer) and 35% (30%) where
// neighbouring pixels differ by several palette steps. Smooth parts need
// the dither against banding; in busy ones the picture's own variation
// already mixes neighbouring entries, and more of the error would add
// noise that takes more away than it gives.
struct QuantizeTuning {
    int speed = 0;               // libimagequant's speed: 1 (slowest, best) to 10; 0, the default for the depth
    bool posterize = true;       // the library searches among the DAC's colours
    // Share of the error that error diffusion hands on where the picture is
    // smooth, 0 to 1; below 0, the default for the depth.
    float ditherLevel = -1;
    bool refine = true;          // Lloyd iterations on the palette afterwards
    bool libraryDither = false;  // the library's error diffusion rather than our own
    // Share handed on in busy parts; below 0, ditherLevel's own when that
    // is given, else the default for the depth.
    float busyDitherLevel = -1;
};

struct QuantizeOptions {
    int bitsPerPixel = 8;  // 1, 2, 3, 4 or 8
    Dither dither = Dither::floydSteinberg;
    bool egaColours = false;  // only with 2 to 4 bits per pixel
    // The background colour (0xRRGGBB) as palette entry 0, whether or not a
    // pixel uses it: the viewer shows the screen outside the picture in
    // entry 0. 1-bit pictures keep their fixed black and white.
    bool backgroundFirst = false;
    uint32_t background = 0;
    QuantizeTuning tuning;
};

struct IndexedImage {
    int width = 0;
    int height = 0;
    int colours = 0;                     // entries in use, from entry 0
    std::array<uint8_t, 768> palette{};  // red, green, blue; unused entries 0
    std::vector<uint8_t> indices;        // width * height, row-major
};

// 1 bit: the fixed palette black (entry 0) and white (entry 1), pixels by
// their brightness. 2 to 8 bits: up to 2^bits colours chosen for the
// picture. The palette is ordered by how often each entry is used, most
// used first, so that in 8-bit pictures the entries from 0xC0 up, which
// run-length lines can only give as two-byte runs, are the rare ones.
// With backgroundFirst the background, as shownColour() gives it, is entry 0
// and the others follow by use.
bool quantizeImage(const RgbImage& image, const QuantizeOptions& options, IndexedImage& result, std::string* error);

// Orders the palette again after pixels were added (the surround of a
// placed picture): most used first, unused entries dropped; with
// `keepFirst` entry 0 stays entry 0.
void orderPaletteByUse(IndexedImage& result, bool keepFirst);

// The colour 0xRRGGBB as a picture of this depth and kind of palette can
// show it exactly: each component on the DAC's 64 levels, on the EGA's 4,
// or black or white by brightness for 1 bit.
uint32_t shownColour(uint32_t colour, int bitsPerPixel, bool egaColours);
// The entry of a 1-bit picture for a colour: 1 (white) when it is bright.
int oneBitIndex(uint32_t colour);

// The nearest 8-bit value that the VGA DAC shows exactly.
uint8_t dacComponent(uint8_t value);
