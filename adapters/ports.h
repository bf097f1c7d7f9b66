// The display hardware in one place: the I/O ports of every adapter, the
// indexed registers behind them, the video memory segments, and the helpers
// that reach the registers (indexed writes and reads, the CRT controller's
// port base, the map mask). The BIOS's own blocks are in bios_blocks.h.
#pragma once

#include <stdint.h>

#include "platform/platform.h"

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
    // Display combination codes (AX=1A00h, BL) of the MCGA: digital colour,
    // analog monochrome, analog colour display.
    DISPLAY_MCGA_FIRST = 0x0A,
    DISPLAY_MCGA_COUNT = 3,

    HERCULES_CONFIG_GRAPHICS = 0x01,
    HERCULES_MODE_VIDEO_ON = 0x08,
};

// ---- Segments ----------------------------------------------------------------
enum : uint16_t {
    SEGMENT_VGA = 0xA000,
    SEGMENT_MONO = 0xB000,
    SEGMENT_CGA = 0xB800,
};

// ---- Register access ---------------------------------------------------------

// An indexed register set by one 16-bit write to its index port: the index
// in the low byte, the value in the high byte.
inline void writeIndexed(uint16_t indexPort, uint8_t index, uint8_t value) {
    outw(indexPort, uint16_t(index | (value << 8)));
}

// Selects the register (an 8-bit index write), then reads it.
inline uint8_t readIndexed(uint16_t indexPort, uint8_t index) {
    outb(indexPort, index);
    return inb(uint16_t(indexPort + 1));
}

// The same with a pause between index and read, for the detection of chips
// that may be slow to answer: writes index to indexPort, pauses, and reads
// indexPort + 1.
uint8_t readIndexedRegister(uint16_t indexPort, uint8_t index);

// Monochrome (0x3B0) or colour (0x3D0) port addresses, by Miscellaneous
// Output bit 0: the CRT controller's index is this + 4, the mode control
// port + 8, Input Status 1 + 0x0A.
uint16_t crtPortBase();

// Lets writes reach the planes whose bits are set in mask (Sequencer 02h).
void setMapMask(uint8_t mask);
