// Graphics Controller, index 3CEh (full byte, read back), data 3CFh:
//   00h set/reset, 01h enable set/reset, 02h colour compare, 03h data rotate
//   (bits 0-2 count, 3-4 function: copy, AND, OR, XOR), 04h read map select,
//   05h mode (bits 0-1 write mode, 3 read mode, 4 odd/even, 6 256-colour),
//   06h miscellaneous (bit 0 graphics, bit 1 chain odd/even, bits 2-3 memory
//   map: A000 128K, A000 64K, B000 32K, B800 32K), 07h colour don't care,
//   08h bit mask.
// 09h-0Fh belong to the chipset (Paradise PR0A-PR5, Trident 0Eh/0Fh);
// without one they drop writes and read 0. Write-only on the EGA.
#include "model/vga_card.h"

void VgaCard::gcWrite(uint8_t value) {
    uint8_t index = regs_.gcIndex;
    if (index <= 8) {
        regs_.gc[index] = value;
        return;
    }
    if (chipset_) chipset_->gcWrite(index, value);
}

uint8_t VgaCard::gcRead() {
    uint8_t index = regs_.gcIndex;
    if (index <= 8) return regs_.gc[index];
    uint8_t value = 0;
    if (chipset_ && chipset_->gcRead(index, value)) return value;
    return 0;
}
