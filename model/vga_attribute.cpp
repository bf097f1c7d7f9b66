// Attribute Controller: one port for index and data (3C0h write), data read
// at 3C1h, with an internal flip-flop that a read of Input Status 1 puts
// back to "index". The index byte: bits 0-4 the register, bit 5 PAS
// (palette address source): 1 = the display reads the palette, 0 = the
// display is blanked and the CPU may load the palette. Palette registers
// 00h-0Fh written while PAS = 1 are not taken. 10h mode control, 11h
// overscan, 12h colour plane enable, 13h horizontal pel panning, 14h colour
// select (VGA). 15h-1Fh belong to the chipset (the Tseng ET4000 keeps
// 16h/17h); elsewhere they drop writes and read 0. Reading 3C1 does not move
// the flip-flop. On the EGA none of it can be read.
#include "model/vga_card.h"

void VgaCard::attrWrite(uint8_t value) {
    if (!regs_.attrData) {
        regs_.attrIndex = value & 0x3F;
        regs_.attrData = true;
        return;
    }
    regs_.attrData = false;
    uint8_t index = regs_.attrIndex & 0x1F;
    if (index < 0x10 && (regs_.attrIndex & 0x20)) return;  // palette locked while PAS = 1
    if (index <= 0x14) {
        if (isEga() && index == 0x14) return;               // no colour select on the EGA
        regs_.attr[index] = isEga() && index == 0x10 ? (value & 0x1F) : value;
        return;
    }
    if (chipset_) chipset_->attrWrite(index, value);
}

uint8_t VgaCard::attrDataRead() const {
    uint8_t index = regs_.attrIndex & 0x1F;
    if (index <= 0x14) return regs_.attr[index];
    uint8_t value = 0;
    if (chipset_ && chipset_->attrRead(index, value)) return value;
    return 0;
}
