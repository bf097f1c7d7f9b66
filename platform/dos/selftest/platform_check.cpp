// A stand-in viewer that checks the real-mode platform layer on its own,
// without the viewer's core: each letter of the command tail runs one
// check, and the exit code tells the first one that failed.
//
//   (no letter)  writes "picstub platform check" and exits with 42
//   K            waits for a key and exits with its character code
//   T            hooks interrupt 0x1C, lets the timer routine count 9 ticks,
//                puts the old vector back; 0 when all went right
//   M            far fill and read, the FS source and GS video segments and
//                the block copy between them; 0 when all went right
//
// Exit codes of the checks: 0 passed, 10-19 timer hook, 20-29 memory.
#include "platform/platform.h"

volatile uint16_t checkTicksLeft;
volatile uint16_t checkSegmentSeen;

// Called by the timer routine in entry.S on every tick while hooked.
void tickHandler() {
    if (checkTicksLeft != 0) checkTicksLeft = checkTicksLeft - 1;
    checkSegmentSeen = imageSegment();
}

static uint8_t checkTimer() {
    FarPointer saved = dosGetVector(0x1C);
    disableInterrupts();
    dosSetVector(0x1C, tickHandlerAddress());
    enableInterrupts();
    FarPointer hooked = dosGetVector(0x1C);
    if (hooked.offset != tickHandlerAddress().offset || hooked.segment != imageSegment()) return 10;
    uint8_t midnight;  // the check runs for a second: a midnight in it is lost
    uint32_t start = biosTickCount(midnight);
    checkTicksLeft = 9;
    while (checkTicksLeft != 0) {
        spinPause();
        if (biosTickCount(midnight) - start > 40) return 11;
    }
    uint32_t elapsed = biosTickCount(midnight) - start;
    disableInterrupts();
    dosSetVector(0x1C, saved);
    enableInterrupts();
    FarPointer restored = dosGetVector(0x1C);
    if (restored.offset != saved.offset || restored.segment != saved.segment) return 12;
    if (elapsed < 8 || elapsed > 10) return 13;
    if (checkSegmentSeen != imageSegment()) return 14;
    return 0;
}

static uint8_t checkMemory() {
    // Memory past the load image belongs to the program: DOS gave it all.
    uint16_t scratch = imageSegment() + 0x1000;
    farFill16(scratch, 0x10, 0xBEEF, 100);
    if (farRead16(scratch, 0x10) != 0xBEEF || farRead16(scratch, 0x10 + 198) != 0xBEEF) return 20;
    if (farRead16(scratch, 0x10 + 200) == 0xBEEF) return 21;
    farWrite16(scratch, 0x08, 0x1234);
    if (farRead8(scratch, 0x08) != 0x34 || farRead8(scratch, 0x09) != 0x12) return 22;
    setSourceSegment(imageSegment());
    if (sourceByte(3) != 0xCE || sourceByte(4) != 0xA7) return 23;
    setVideoSegment(scratch);
    copySourceToVideo(3, 0x100, 51);
    if (farRead16(scratch, 0x100) != 0xA7CE || farRead16(scratch, 0x100 + 6) != 0x2970) return 24;
    videoWrite8(0x100, 0x55);
    if (farRead8(scratch, 0x100) != 0x55) return 25;
    if (pictureHeader().dataOffset != 0x2970 || picturePalette()[767] != 0) return 26;
    return 0;
}

void runViewer() {
    uint16_t psp = dosGetPsp();
    uint8_t length = farRead8(psp, 0x80);
    for (uint16_t i = 0; i < length; ++i) {
        uint8_t letter = farRead8(psp, 0x81 + i);
        uint8_t result = 0;
        if (letter == 'K') dosExit(biosReadKey());
        if (letter == 'T') result = checkTimer();
        if (letter == 'M') result = checkMemory();
        if (result != 0) dosExit(result);
        if (letter == 'T' || letter == 'M') dosExit(0);
    }
    dosPrint("picstub platform check\r\n$");
    dosExit(42);
}
