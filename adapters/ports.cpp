// The register helpers of adapters/ports.h that are no single instruction.
#include "adapters/ports.h"

uint8_t readIndexedRegister(uint16_t indexPort, uint8_t index) {
    outb(indexPort, index);
    ioDelay();
    return inb(uint16_t(indexPort + 1));
}

uint16_t crtPortBase() {
    return (inb(PORT_MISC_OUTPUT_READ) & MISC_COLOUR_ADDRESSES) ? 0x3D0 : 0x3B0;
}

void setMapMask(uint8_t mask) {
    outb(PORT_SEQUENCER_INDEX, SEQ_MAP_MASK);
    outb(PORT_SEQUENCER_DATA, mask);
}
