// How a fuzz input is taken apart into what each target runs, and the way
// back, which the seed generator uses to write inputs of each kind. A short
// input reads as zeros after its last byte, so every input is some case.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "picture/layout.h"
#include "model/card_config.h"
#include "model/keyboard.h"

enum : size_t { MAX_TAIL_BYTES = 127 };            // PSP 0x81 to 0xFF
// Simulated ticks a viewer run gets: 2000 (about 110 s) on cards whose
// Input Status Register 1 answers at 0x3DA or 0x3BA. The monochrome text
// card and the Hercules card decode neither port in colour addressing: a
// VGA mode chosen there (a switch, or the super VGA probe's VGA answer for
// a large 8-bit picture) waits in the DAC upload for a retrace that never
// ends, one port read per cycle, until the limit; 4 ticks keep that short.
enum : uint32_t { VIEWER_TICK_LIMIT = 2000, VIEWER_TICK_LIMIT_NO_STATUS = 4 };
uint32_t viewerTickLimit(CardKind kind);
enum : uint16_t { DECODER_VIDEO_SEGMENT = 0x6000 };  // ordinary memory, to see every byte written
enum : uint32_t { DECODER_FILL_BYTES = 0x10010 };  // code that fills any 64 KB window
enum : uint64_t { MAKE_MAX_FUZZ_PIXELS = 64 * 64 };
// The page_jpeg target: the output width and height less one (a byte
// each), then the JPEG; JPEGs of more pixels than this are passed over.
enum : uint64_t { PAGE_JPEG_MAX_FUZZ_PIXELS = 512 * 512 };

// The viewer target. Input layout, one byte each unless said:
//   card kind (mod 11), flags, WinGranularity KB, WinSize KB,
//   BytesPerScanLine (word), YResolution (word), video memory (low 2
//   bits: 1024, 512, 2048 or 256 KB),
//   start mode (FF: the card's own), Sequencer 0Bh (FF: the card's own),
//   Trident chip id, Oak version (low 3 bits), Tseng CRTC 33h bits,
//   the tail's length byte, the tail's character count n (at most 127),
//   n characters, the key count (mod 5), per key its character and its
//   tick (FF: typed ahead), then the picture: with flag bit 0 a 51-byte
//   PictureHeader, the palette's length (word, at most 768), the palette
//   bytes and the data to the end, behind our own DOS header and viewer
//   image; without it, the whole file to the end.
// Flags: 0 wrap, 1 Hercules without status, 2 VESA window function,
// 3 VESA list has 0x0101, 4 VESA list end mark, 5 VESA info call fails,
// 6 render the screen after the run.
struct ViewerCase {
    CardConfig card;
    uint8_t tailLength = 0;
    std::vector<uint8_t> tail;
    std::vector<ScriptedKey> keys;
    bool renderScreen = false;
    bool wrap = true;
    PictureHeader header{};
    std::vector<uint8_t> palette;
    std::vector<uint8_t> data;
    std::vector<uint8_t> file;  // the whole file; built from the parts when wrap
};
ViewerCase parseViewerInput(const uint8_t* data, size_t size);
std::vector<uint8_t> viewerInput(const ViewerCase& run);

// The decoder target. Input layout: variant and flags, lineLength (word),
// storeLength (word, held to lineLength), destination (word), source
// offset (word, taken modulo the code's length + 1), currentBank before
// the line (FF: no bank), the BankedLine entry's bank, then the code.
// Byte 0: variant in bits 0-2 (mod 5), bit 3 repeat the code to
// DECODER_FILL_BYTES (any source offset then), bit 4 the entry's mayCross,
// bit 5 run-length lines for the banked variant.
enum class DecoderVariant : uint8_t { decodeLine, copyLine, decodeLineCrossing, copyLineCrossing, bankedLine };
struct DecoderCase {
    DecoderVariant variant = DecoderVariant::decodeLine;
    bool fill = false;
    bool entryMayCross = false;
    bool entryRunLength = false;
    uint16_t lineLength = 0;
    uint16_t storeLength = 0;
    uint16_t destination = 0;
    uint16_t sourceOffset = 0;
    uint16_t bank = 0xFFFF;
    uint8_t entryBank = 0;
    std::vector<uint8_t> code;
};
DecoderCase parseDecoderInput(const uint8_t* data, size_t size);
std::vector<uint8_t> decoderInput(const DecoderCase& run);

// The make target. Input layout: byte 0 bits per pixel in bits 0-2
// (mod 5 of 1, 2, 3, 4, 8), bit 3 --stored, bit 4 --ega (only up to 4
// bits), bits 5-6 the dither (mod 3 of fs, ordered, none); byte 1 the
// --resize width (mod 49, 0: no resize), byte 2 its height (1 + mod 48);
// bytes 3-5 the --background colour; then the PNG.
struct MakeCase {
    int bits = 8;
    bool stored = false;
    bool ega = false;
    std::string dither = "fs";
    int resizeWidth = 0;
    int resizeHeight = 0;
    std::string background = "000000";
    std::vector<uint8_t> png;
};
MakeCase parseMakeInput(const uint8_t* data, size_t size);
std::vector<uint8_t> makeInput(const MakeCase& run);

// The size in a PNG's IHDR when the bytes begin like a PNG with one.
bool pngDeclaredSize(const std::vector<uint8_t>& png, int& width, int& height);
