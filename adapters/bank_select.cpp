// Bank selection on the Paradise, ATI, Trident, Tseng Labs, Oak and VESA
// 640 x 480 256-colour modes.
#include "adapters/bank_select.h"

#include "adapters/ports.h"
#include "control/viewer_data.h"
#include "platform/platform.h"

namespace {

// ATI: bits 1-4 of extended register 0xB2 hold the bank; the others keep
// their value. Interrupts stay off from the read to the write-back.
void selectAtiBank(uint8_t bank) {
    uint16_t port = viewer.atiExtendedPort;
    disableInterrupts();
    uint8_t value = readIndexed(port, ATI_BANK);
    writeIndexed(port, ATI_BANK, uint8_t((value & 0xE1) | uint8_t(bank << 1)));
    enableInterrupts();
}

// Trident 8900: the window at A000 64 KB (GC 6 bit 2), the version read that
// switches the sequencer to its new register set, then the bank in Mode
// Control 1, whose bit 1 the chip inverts on writes.
void selectTridentBank(uint8_t bank) {
    disableInterrupts();
    uint8_t misc = readIndexed(PORT_GRAPHICS_INDEX, GC_MISC);
    writeIndexed(PORT_GRAPHICS_INDEX, GC_MISC, uint8_t(misc | GC_MISC_MAP_A000_64K));
    readIndexed(PORT_SEQUENCER_INDEX, SEQ_TRIDENT_VERSION);
    writeIndexed(PORT_SEQUENCER_INDEX, SEQ_TRIDENT_MODE_CONTROL_1, uint8_t(bank ^ 0x02));
    enableInterrupts();
}

// VESA: the window position is in units of WinGranularity. The far window
// function the ModeInfoBlock gave is used when there is one.
void selectVesaBank(uint8_t bank) {
    uint16_t position = uint16_t(bank << viewer.granularityShift);
    FarPointer function = viewer.vbeWindowFunction;
    if (function.segment) vbeCallWindowFunction(function, position);
    else vbeSetWindow(position);
}

}  // namespace

void selectBank(uint16_t n) {
    uint8_t bank = uint8_t(n);
    if (bank == viewer.currentBank) return;
    viewer.currentBank = bank;

    // Banks of 64 KB; the chips that take a 4-bit bank get it in both nibbles
    // (Tseng, Oak: read and write bank) or as 16 steps of 4 KB (Paradise).
    uint8_t twice = uint8_t((bank & 0x0F) * 0x11);
    switch (viewer.options.adapter) {
    case ADAPTER_PARADISE:
        writeIndexed(PORT_GRAPHICS_INDEX, GC_PARADISE_PR5, PARADISE_UNLOCK);
        writeIndexed(PORT_GRAPHICS_INDEX, GC_PARADISE_PR0A, uint8_t(bank << 4));
        break;
    case ADAPTER_ATI: selectAtiBank(bank); break;
    case ADAPTER_TRIDENT: selectTridentBank(bank); break;
    case ADAPTER_TSENG:
        outb(PORT_HERCULES_CONFIG, TSENG_KEY_CONFIG);
        outb(PORT_COLOUR_MODE, TSENG_KEY_MODE);
        outb(PORT_TSENG_SEGMENT, twice);
        break;
    case ADAPTER_OAK: writeIndexed(PORT_OAK_INDEX, OAK_SEGMENT, twice); break;
    case ADAPTER_VESA: selectVesaBank(bank); break;
    default: break;
    }
}
