// CRT Controller, index 3D4h/3B4h (full byte), data 3D5h/3B5h. Registers
// 00h-18h are the standard set: 0Ch/0Dh start address, 0Eh/0Fh cursor,
// 11h bit 7 protects 00h-07h from writes (except bit 4 of 07h, the line
// compare bit 8), 13h offset (the line pitch). Indices above 18h belong to
// the chipset (Tseng 33h); without one they drop writes and read 0.
// The EGA CRTC reads back only its start address, cursor and light pen
// registers (0Ch-11h); the rest reads FFh.
#include "model/vga_card.h"

void VgaCard::crtcWrite(uint8_t value) {
    uint8_t index = regs_.crtcIndex;
    if (index <= 0x18) {
        bool locked = (regs_.crtc[0x11] & 0x80) && !isEga();
        if (locked && index < 0x07) return;
        if (locked && index == 0x07) value = (regs_.crtc[0x07] & ~0x10) | (value & 0x10);
        regs_.crtc[index] = value;
        return;
    }
    if (chipset_) chipset_->crtcWrite(index, value);
}

uint8_t VgaCard::crtcRead() {
    uint8_t index = regs_.crtcIndex;
    if (isEga()) return (index >= 0x0C && index <= 0x11) ? regs_.crtc[index] : 0xFF;
    if (index <= 0x18) return regs_.crtc[index];
    uint8_t value = 0;
    if (chipset_ && chipset_->crtcRead(index, value)) return value;
    return 0;
}
