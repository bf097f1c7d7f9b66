// The DAC: PEL mask 3C6h (ANDed with the pixel before the look-up), read
// index 3C7h (a read gives the DAC state: 3 after a 3C7 write, 0 after a
// 3C8 write), write index 3C8h (reads back), data 3C9h. Three data writes
// give red, green and blue of the entry at the write index, which then moves
// on by one (255 wraps to 0); reads go the same way from the read index.
// The DAC keeps 6 bits a component. Writing 3C7 = n also sets the write
// index to n + 1. The EGA has no DAC.
#include "model/vga_card.h"

void VgaCard::dacPortWrite(uint16_t port, uint8_t value) {
    VgaRegisters& r = regs_;
    switch (port) {
    case 0x3C6: r.pelMask = value; break;
    case 0x3C7:
        r.dacReadIndex = value;
        r.dacWriteIndex = uint8_t(value + 1);
        r.dacComponent = 0;
        r.dacState = 3;
        break;
    case 0x3C8:
        r.dacWriteIndex = value;
        r.dacComponent = 0;
        r.dacState = 0;
        break;
    case 0x3C9:
        r.dacLatch[r.dacComponent] = value & 0x3F;
        if (++r.dacComponent == 3) {
            for (int i = 0; i < 3; ++i) r.dac[r.dacWriteIndex][i] = r.dacLatch[i];
            r.dacComponent = 0;
            ++r.dacWriteIndex;
        }
        break;
    }
}

uint8_t VgaCard::dacPortRead(uint16_t port) {
    VgaRegisters& r = regs_;
    switch (port) {
    case 0x3C6: return r.pelMask;
    case 0x3C7: return r.dacState;
    case 0x3C8: return r.dacWriteIndex;
    case 0x3C9: {
        uint8_t value = r.dac[r.dacReadIndex][r.dacComponent];
        if (++r.dacComponent == 3) {
            r.dacComponent = 0;
            ++r.dacReadIndex;
        }
        return value;
    }
    }
    return 0xFF;
}

bool VgaCard::dacEntry(int index, uint8_t rgb[3]) const {
    if (isEga() || index < 0 || index > 255) return false;
    for (int i = 0; i < 3; ++i) rgb[i] = regs_.dac[index][i];
    return true;
}
