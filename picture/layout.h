// The self-executing picture: one DOS executable holding the viewer and one
// picture. DOS loads the whole file; the viewer reads its picture from its
// own memory and opens no file.
//
//  file offset 0        512-byte DOS executable header ("MZ", sizes, SS:SP
//                       0277:0200, CS:IP 0000:0000, no relocations)
//  image offset 0x0000  E9 lo hi      near jump to the viewer's entry
//  image offset 0x0003  PictureHeader (51 bytes, below)
//  image offset 0x0036  PicturePalette: 256 x (red, green, blue), 0..255 each
//  image offset 0x0336  the viewer: texts, tables, variables, code
//  image offset 0x2770  the viewer's stack, 512 bytes, zero in the file
//  image offset 0x2970  PictureData: `height` coded lines, top line first,
//                       up to the last byte of the file
//
//  PictureHeader (16-bit little-endian words, compared signed):
//    0x03 signature 0xA7CE     0x0D height        0x15 8 reserved bytes
//    0x05 versionMajor 1       0x0F bytesPerLine  0x1D creatorText[25]
//    0x07 versionMinor 5       0x11 bitsPerPixel       (NUL-ended)
//    0x09 dataOffset 0x2970    0x13 encoding (2 = run-length, else stored)
//    0x0B width
//
//  One line of PictureData:
//    1 bit:      bytesPerLine bytes, 8 pixels a byte, leftmost pixel in bit 7
//    2-4 bits:   bitsPerPixel plane lines of (width + 7) / 8 bytes, plane 0
//                first; bit k of a pixel's value lies in plane k
//    5 and more: bytesPerLine bytes, one palette index a pixel
//  Run-length lines code each line (each plane line) by itself:
//    0xC0 | n, v   n copies of v (0..63)      0x00..0xBF   the byte itself
#pragma once

#include <stdint.h>

enum : uint16_t {
    PICTURE_SIGNATURE = 0xA7CE,
    PICTURE_VERSION_MAJOR = 1,
    PICTURE_VERSION_MINOR = 5,
    ENCODING_STORED = 0,
    ENCODING_RUN_LENGTH = 2,
};

enum : uint16_t {
    IMAGE_HEADER_OFFSET = 0x0003,
    IMAGE_PALETTE_OFFSET = 0x0036,
    IMAGE_VIEWER_OFFSET = 0x0336,
    IMAGE_STACK_OFFSET = 0x2770,
    IMAGE_STACK_BYTES = 0x0200,
    IMAGE_DATA_OFFSET = 0x2970,
    DOS_HEADER_BYTES = 512,
    PALETTE_BYTES = 768,
    CREATOR_TEXT_BYTES = 25,
};

struct __attribute__((packed)) PictureHeader {
    uint16_t signature;
    uint16_t versionMajor;
    uint16_t versionMinor;
    uint16_t dataOffset;
    int16_t width;
    int16_t height;
    int16_t bytesPerLine;
    int16_t bitsPerPixel;
    uint16_t encoding;
    uint8_t reserved[8];
    char creatorText[CREATOR_TEXT_BYTES];
};
static_assert(sizeof(PictureHeader) == 51, "PictureHeader fills 0x03..0x35");

// Where the coded lines are read from: a real-mode segment and offset.
struct SourceCursor {
    uint16_t segment;
    uint16_t offset;
};

// Sets dataOffset to the first byte after the viewer's stack, whatever the
// picture program wrote there.
void locatePictureData();
