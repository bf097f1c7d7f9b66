// Sequencer, index 3C4h (kept as the full byte and read back), data 3C5h:
//   00h reset, 01h clocking mode (bit 0 8-dot characters, bit 3 dot clock / 2,
//   bit 5 screen off), 02h map mask (bits 0-3: planes the CPU writes),
//   03h character map select, 04h memory mode (bit 1 extended memory, bit 2
//   odd/even off, bit 3 chain-4).
// Indices above 04h go to the chipset; without one they drop writes and
// read 0. The EGA sequencer is write-only.
#include "model/vga_card.h"

void VgaCard::seqWrite(uint8_t value) {
    uint8_t index = regs_.seqIndex;
    if (index <= 4) {
        regs_.seq[index] = index == 2 ? (value & 0x0F) : value;
        return;
    }
    if (chipset_) chipset_->seqWrite(index, value);
}

uint8_t VgaCard::seqRead() {
    uint8_t index = regs_.seqIndex;
    if (index == 0x0B && config_.sequencer0BId >= 0) return uint8_t(config_.sequencer0BId);
    if (index <= 4) return regs_.seq[index];
    uint8_t value = 0;
    if (chipset_ && chipset_->seqRead(index, value)) return value;
    return 0;
}
