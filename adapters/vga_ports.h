// The display hardware's names in one place: I/O ports, the indexed
// registers behind them, and the fields of the VESA BIOS Extension blocks.
#pragma once

#include <stdint.h>

// ---- I/O ports ---------------------------------------------------------------
enum : uint16_t {
    // Hercules (and the monochrome addresses of the VGA)
    PORT_MONO_CRTC_INDEX = 0x3B4,     // 6845 index; data at 0x3B5
    PORT_MONO_CRTC_DATA = 0x3B5,
    PORT_HERCULES_MODE = 0x3B8,       // mode control: bit 1 graphics, bit 3 video on
    PORT_MONO_STATUS = 0x3BA,         // Hercules: bit 7 vertical sync
    PORT_HERCULES_CONFIG = 0x3BF,     // bit 0 allow graphics, bit 1 allow page 2

    // VGA
    PORT_ATTRIBUTE = 0x3C0,           // index and data writes, one flip-flop
    PORT_ATTRIBUTE_READ = 0x3C1,
    PORT_SEQUENCER_INDEX = 0x3C4,
    PORT_SEQUENCER_DATA = 0x3C5,
    PORT_PEL_MASK = 0x3C6,
    PORT_DAC_WRITE_INDEX = 0x3C8,
    PORT_DAC_DATA = 0x3C9,            // red, green, blue, 6 bits each
    PORT_MISC_OUTPUT_READ = 0x3CC,    // bit 0: 1 colour addresses (0x3Dx), 0 mono (0x3Bx)
    PORT_TSENG_SEGMENT = 0x3CD,       // ET4000: bits 0-3 write bank, 4-7 read bank
    PORT_GRAPHICS_INDEX = 0x3CE,
    PORT_GRAPHICS_DATA = 0x3CF,
    PORT_COLOUR_CRTC_INDEX = 0x3D4,
    PORT_COLOUR_MODE = 0x3D8,         // CGA mode control; the Tseng key's second half
    PORT_COLOUR_STATUS = 0x3DA,       // Input Status Register 1: bit 3 vertical retrace
    PORT_OAK_INDEX = 0x3DE,           // Oak extension registers; data at 0x3DF
    PORT_OAK_DATA = 0x3DF,
};

// The colour addresses of the CRT controller, mode control and status ports
// lie this far above the monochrome ones.
enum : uint16_t { COLOUR_PORT_DISTANCE = 0x20 };

// ---- Register indexes and values ---------------------------------------------
enum : uint8_t {
    MISC_COLOUR_ADDRESSES = 0x01,     // Miscellaneous Output bit 0
    STATUS_VERTICAL_RETRACE = 0x08,   // Input Status Register 1 bit 3
    HERCULES_STATUS_VSYNC = 0x80,     // Hercules status bit 7

    SEQ_MAP_MASK = 0x02,              // bits 0-3 let writes reach planes 0-3
    SEQ_TRIDENT_VERSION = 0x0B,       // read: chip version, and "new mode" on
    SEQ_TRIDENT_MODE_CONTROL_1 = 0x0E,  // new mode: 64 KB bank, bit 1 inverted

    GC_MISC = 0x06,                   // bits 2-3 memory map; Trident sets bit 2 (A000, 64 KB)
    GC_MISC_MAP_A000_64K = 0x04,
    GC_PARADISE_PR0A = 0x09,          // bank offset in 4 KB units
    GC_PARADISE_PR5 = 0x0F,           // lock: 0x05 unlocks 0x09-0x0E
    PARADISE_UNLOCK = 0x05,

    ATI_BANK = 0xB2,                  // bits 1-4: 64 KB bank

    OAK_SEGMENT = 0x11,               // bits 0-3 read bank, 4-7 write bank
    OAK_ID_PROBE = 0x1A,              // written to 0x3DE, read back as the chip's id

    TSENG_KEY_CONFIG = 0x03,          // to 0x3BF, then
    TSENG_KEY_MODE = 0xA0,            // to the mode control port: extensions on
    ATTR_TSENG_MISC_ON = 0x36,        // attribute register 0x16, display kept on (bit 5)
    CRTC_TSENG_EXTENDED_START = 0x33,

    EGA_INFO_REQUEST = 0x10,          // BL of the EGA information call (AH=12h); an EGA BIOS changes it

    HERCULES_CONFIG_GRAPHICS = 0x01,
    HERCULES_MODE_VIDEO_ON = 0x08,
};

// ---- Segments ----------------------------------------------------------------
enum : uint16_t {
    SEGMENT_VGA = 0xA000,
    SEGMENT_MONO = 0xB000,
    SEGMENT_CGA = 0xB800,
    SEGMENT_VIDEO_ROM = 0xC000,
};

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
