// Host implementation of the platform operations: each one goes to the
// software model of the PC (model/machine.h) that the current run
// was started on. Declarations only; see platform/platform.h.
#pragma once

#include <stdint.h>

// ---- Program image ---------------------------------------------------------
uint16_t imageSegment();                 // the viewer's own segment (CS = DS)
PictureHeader& pictureHeader();          // the header record at image offset 0x03
const uint8_t* picturePalette();         // the 768 palette bytes at image offset 0x36

// ---- DOS (interrupt 0x21) --------------------------------------------------
void dosPrint(const char* text);         // AH=09h, text ends with '$'
[[noreturn]] void dosExit(uint8_t code); // AH=4Ch
uint16_t dosGetPsp();                    // AH=62h
FarPointer dosGetVector(uint8_t vector); // AH=35h
void dosSetVector(uint8_t vector, FarPointer handler);  // AH=25h
FarPointer tickHandlerAddress();         // far address of the timer hook routine

// ---- BIOS keyboard and timer (interrupts 0x16, 0x1A) -----------------------
uint8_t biosReadKey();                   // AH=00h: waits, removes the key, AL
bool biosKeyWaiting(uint8_t& character); // AH=01h: true when a key waits (ZF clear)
// AH=00h of 0x1A: CX:DX; midnight is AL, the BIOS's midnight flag, which
// the call clears in the BIOS data area.
uint32_t biosTickCount(uint8_t& midnight);

// ---- Video BIOS and VBE (interrupt 0x10) -----------------------------------
void biosSetMode(uint8_t mode);
uint8_t biosGetMode();
uint8_t biosFunctionalityInfo(uint8_t* buffer64);      // AX=1B00h, returns AL
uint8_t biosEgaInformation();                          // AH=12h BL=10h, returns BL
uint8_t biosDisplayCombination();                      // AX=1A00h BX=0, returns BL
void biosSetPaletteRegister(uint8_t index, uint8_t value);  // AX=1000h
void biosSetDacRegister(uint8_t index, uint8_t red, uint8_t green, uint8_t blue);  // AX=1010h
uint16_t vbeControllerInfo(uint8_t* buffer256);        // AX=4F00h, returns AX
void vbeModeInfo(uint16_t mode, uint8_t* buffer256);   // AX=4F01h
uint16_t vbeSetMode(uint16_t mode);                    // AX=4F02h, returns AX
void vbeSetWindow(uint16_t position);                  // AX=4F05h, BX=0
void vbeCallWindowFunction(FarPointer function, uint16_t position);  // far call, AX=4F05h, BX=0

// ---- Ports and the interrupt flag ------------------------------------------
uint8_t inb(uint16_t port);
void outb(uint16_t port, uint8_t value);
void outw(uint16_t port, uint16_t value);  // low byte to port, high byte to port + 1
void ioDelay();                            // a short pause between I/O accesses
void disableInterrupts();
void enableInterrupts();
void spinPause();                          // one pass of a busy wait on memory

// ---- Far memory ------------------------------------------------------------
uint8_t farRead8(uint16_t segment, uint16_t offset);
uint16_t farRead16(uint16_t segment, uint16_t offset);
void farWrite8(uint16_t segment, uint16_t offset, uint8_t value);
void farWrite16(uint16_t segment, uint16_t offset, uint16_t value);
void farFill16(uint16_t segment, uint16_t offset, uint16_t value, uint16_t count);

// ---- The picture source and the video destination --------------------------
void setSourceSegment(uint16_t segment);
uint8_t sourceByte(uint16_t offset);
// True when the loaded image holds no byte at segment:offset. The host model
// knows where the file ended; the DOS program cannot and always says false.
bool sourceExhausted(uint16_t segment, uint16_t offset);
void setVideoSegment(uint16_t segment);
void videoWrite8(uint16_t offset, uint8_t value);
// Fills count bytes from video:to upwards with value; gives the offset
// after the last byte filled.
uint16_t fillVideo(uint16_t to, uint8_t value, uint16_t count);
// Block move of count bytes, upwards, from source:from to video:to.
void copySourceToVideo(uint16_t from, uint16_t to, uint16_t count);
// Decodes one run-length line from source:from to video:to and gives the
// source offset after its code. Codes are read until lineLength bytes have
// come out (one code at least, so a lineLength of 0 reads one), the last run
// whole; only the first storeLength of them are written. A byte with both
// top bits set is a run of (b AND 0x3F) copies of the byte after it; any
// other byte stands for itself. A run of 0 whose code ends at source offset 0
// or 1 (it read round the end of the segment) ends the line.
uint16_t decodeRunLength(uint16_t from, uint16_t to, uint16_t storeLength, uint16_t lineLength);
// Every line of the batch (platform.h): each decoded as decodeRunLength
// does, once per plane with the map mask (sequencer index 2) set to the
// plane's bit and to 0x0F after the line when planeEnd is not 0. Before each
// line, stops (with the lines left in batch.lines) when the loaded image
// holds no byte at the batch's cursor, as sourceExhausted says.
void decodeRunLengthLines(LineBatch& batch);
// The same, calling windowEnd after each byte written to video offset
// 0xFFFF, the last of the 64 KB window; the bytes after it go to the video
// segment windowEnd leaves.
uint16_t decodeRunLengthCrossing(uint16_t from, uint16_t to, uint16_t storeLength, uint16_t lineLength,
                                 void (*windowEnd)());

// ---- Observation points for the host tools ---------------------------------
void trace(TraceEvent event);
