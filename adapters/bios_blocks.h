// The video BIOS's and the system BIOS's own blocks: the BIOS data area,
// offsets in the video BIOS ROM, the VESA BIOS Extension's blocks and mode
// numbers. The ports and registers are in ports.h.
#pragma once

#include <stdint.h>

enum : uint16_t { SEGMENT_VIDEO_ROM = 0xC000 };

// The BIOS data area at segment 0x0040.
enum : uint16_t {
    SEGMENT_BIOS_DATA = 0x0040,
    BDA_MIDNIGHT_FLAG = 0x0070,       // byte: nonzero once the tick count passed midnight
};

// Offsets in the video BIOS ROM.
enum : uint16_t {
    ROM_ATI_EXTENDED_PORT = 0x0010,   // word: the ATI extended register index port
    ROM_ATI_SIGNATURE = 0x0031,       // "761295520"
    ROM_PARADISE_SIGNATURE = 0x007D,  // "VGA="
};

// ---- VESA BIOS Extension -----------------------------------------------------
enum : uint16_t {
    VBE_SUCCESS = 0x004F,             // AX after a call that worked
    VBE_MODE_640X480X256 = 0x0101,
    VBE_MODE_LIST_END = 0xFFFF,

    // VbeInfoBlock
    VBE_INFO_MODE_LIST = 0x0E,        // far pointer: offset word, then segment word

    // ModeInfoBlock
    VBE_MODE_WIN_GRANULARITY = 0x04,  // KB
    VBE_MODE_WIN_SIZE = 0x06,         // KB
    VBE_MODE_WIN_FUNCTION = 0x0C,     // far pointer: offset word, then segment word
    VBE_MODE_BYTES_PER_LINE = 0x10,
    VBE_MODE_Y_RESOLUTION = 0x14,
};

// A little-endian word inside a BIOS block, wherever it stands.
typedef uint16_t __attribute__((may_alias, aligned(1))) BlockWord;
inline uint16_t blockWord(const uint8_t* block, uint16_t offset) {
    return *reinterpret_cast<const BlockWord*>(block + offset);
}
