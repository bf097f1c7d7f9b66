// Real-mode implementation of the platform operations: inline assembly for
// the program built with g++ -m16. Names and meanings are those of
// platform/host/platform_host.h.
//
// Register use while compiled code runs:
//   CS = DS = ES = SS   the viewer's own segment (set by the entry in entry.S)
//   FS                  segment of the picture's coded lines (setSourceSegment)
//   GS                  segment of video memory (setVideoSegment)
// Far accesses elsewhere load ES for one instruction and put it back.
//
// Video BIOS and VBE calls run inside pushal/popal: a video BIOS may destroy
// BP, SI, DI and the upper halves of any 32-bit register, and the window
// function of a VBE mode destroys AX and DX. Only AX, the result, comes back
// changed.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "picture/layout.h"
#include "platform/far_pointer.h"

// Defined in platform/dos/entry.S at their fixed image offsets, outside the
// compiler's view: the picture program rewrites them in every file.
extern "C" PictureHeader picstubPictureHeader;   // image offset 0x03
extern "C" uint8_t picstubPicturePalette[768];   // image offset 0x36
extern "C" char picstubTickInterrupt[];          // the interrupt 0x1C routine
// picstubVideoBios (entry.S): INT 10h keeping every register but AX; reached
// by a 16-bit near call from the asm statements below.

// ---- Constants in registers ------------------------------------------------
// The compiler loads a constant into a register with a 32-bit move, 6 bytes
// in this 16-bit code; the 16-bit moves below take 3. Each is a plain
// expression, so that one load serves every use of the value nearby.
#define PICSTUB_CONSTANT_IN(name, reg)                                    \
    __attribute__((always_inline)) inline uint16_t name(uint16_t value) { \
        if (!__builtin_constant_p(value)) return value;                   \
        uint16_t in;                                                      \
        asm("movw %1, %0" : "=" reg(in) : "i"(value));                    \
        return in;                                                        \
    }
PICSTUB_CONSTANT_IN(constantInAx, "a")
PICSTUB_CONSTANT_IN(constantInBx, "b")
PICSTUB_CONSTANT_IN(constantInCx, "c")
PICSTUB_CONSTANT_IN(constantInDx, "d")
#undef PICSTUB_CONSTANT_IN
// A port number above 0xFF goes through DX.
__attribute__((always_inline)) inline uint16_t portInDx(uint16_t port) {
    return port <= 0xFF ? port : constantInDx(port);
}
// The 16-bit offset of a near address (the program's own segment), with a
// 16-bit move when it is the address of a variable or text.
__attribute__((always_inline)) inline uint16_t nearOffset(const void* address) {
    uint16_t offset;
    asm("movw %w1, %0" : "=r"(offset) : "ri"(address));
    return offset;
}

// ---- Program image ---------------------------------------------------------
inline uint16_t imageSegment() {
    uint16_t segment;
    asm("movw %%cs, %0" : "=r"(segment));
    return segment;
}
inline PictureHeader& pictureHeader() { return picstubPictureHeader; }
inline const uint8_t* picturePalette() { return picstubPicturePalette; }

// ---- DOS (interrupt 0x21) --------------------------------------------------
inline void dosPrint(const char* text) {
    asm volatile("movb $0x09, %%ah\n\tint $0x21" : : "d"(nearOffset(text)) : "eax", "memory");
}
[[noreturn]] inline void dosExit(uint8_t code) {
    asm volatile("movb $0x4C, %%ah\n\tint $0x21" : : "a"(code));
    __builtin_unreachable();
}
inline uint16_t dosGetPsp() {
    uint16_t psp;
    asm volatile("movb $0x62, %%ah\n\tint $0x21" : "=b"(psp) : : "eax");
    return psp;
}
inline FarPointer dosGetVector(uint8_t vector) {
    uint16_t offset, segment, ax = static_cast<uint16_t>(0x3500 | vector);
    asm volatile(
        "pushw %%es\n\t"
        "int $0x21\n\t"
        "movw %%es, %1\n\t"
        "popw %%es"
        : "=b"(offset), "=r"(segment), "+a"(ax));
    return FarPointer{offset, segment};
}
inline void dosSetVector(uint8_t vector, FarPointer handler) {
    asm volatile(
        "pushw %%ds\n\t"
        "movw %1, %%ds\n\t"
        "int $0x21\n\t"
        "popw %%ds"
        :
        : "a"(static_cast<uint16_t>(0x2500 | vector)), "r"(handler.segment), "d"(handler.offset)
        : "memory");
}
inline FarPointer tickHandlerAddress() {
    return FarPointer{static_cast<uint16_t>(reinterpret_cast<uintptr_t>(picstubTickInterrupt)), imageSegment()};
}

// ---- BIOS keyboard and timer (interrupts 0x16, 0x1A) -----------------------
inline uint8_t biosReadKey() {
    uint16_t ax;
    asm volatile("xorb %%ah, %%ah\n\tint $0x16" : "=a"(ax) : : "memory");
    return static_cast<uint8_t>(ax);
}
inline bool biosKeyWaiting(uint8_t& character) {
    bool waiting;
    uint16_t ax;
    asm volatile("movb $0x01, %%ah\n\tint $0x16" : "=a"(ax), "=@ccnz"(waiting) : : "memory");
    character = static_cast<uint8_t>(ax);
    return waiting;
}
inline uint32_t biosTickCount(uint8_t& midnight) {
    uint32_t ticks;
    asm volatile(
        "xorb %%ah, %%ah\n\t"
        "int $0x1A\n\t"
        "shll $16, %%ecx\n\t"
        "movw %%dx, %%cx"
        : "=c"(ticks), "=a"(midnight)
        :
        : "edx");
    return ticks;
}

// ---- Video BIOS and VBE (interrupt 0x10) -----------------------------------
// Each call goes through picstubVideoBios (entry.S), a 3-byte near call that
// keeps every register but AX around INT 10h.
inline void biosSetMode(uint8_t mode) {
    uint16_t ax = constantInAx(mode);
    asm volatile("callw picstubVideoBios" : "+a"(ax) : : "memory");
}
inline uint8_t biosGetMode() {
    uint16_t ax = constantInAx(0x0F00);
    asm volatile("callw picstubVideoBios" : "+a"(ax));
    return static_cast<uint8_t>(ax);
}
inline uint8_t biosFunctionalityInfo(uint8_t* buffer64) {
    uint16_t ax = constantInAx(0x1B00);
    asm volatile("callw picstubVideoBios" : "+a"(ax) : "b"(0), "D"(nearOffset(buffer64)) : "memory");
    return static_cast<uint8_t>(ax);
}
// The two calls whose answer is in BL: the BIOS's BX goes into the saved
// EBX of the register frame, so every other register is kept.
__attribute__((always_inline)) inline uint8_t videoBiosBl(uint16_t ax, uint16_t bx) {
    asm volatile("pushal\n\tint $0x10\n\tmovw %%bx, 16(%%esp)\n\tpopal" : "+b"(bx) : "a"(ax) : "memory", "cc");
    return static_cast<uint8_t>(bx);
}
inline uint8_t biosEgaInformation() { return videoBiosBl(0x1200, 0x0010); }
// BX starts at 0, which a BIOS without the display combination call leaves.
inline uint8_t biosDisplayCombination() { return videoBiosBl(constantInAx(0x1A00), 0); }
inline void biosSetPaletteRegister(uint8_t index, uint8_t value) {
    uint16_t ax = constantInAx(0x1000);
    asm volatile("callw picstubVideoBios" : "+a"(ax) : "b"(static_cast<uint16_t>(value << 8 | index)));
}
inline void biosSetDacRegister(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
    uint16_t ax = constantInAx(0x1010);
    asm volatile("callw picstubVideoBios"
                 : "+a"(ax)
                 : "b"(static_cast<uint16_t>(index)), "d"(static_cast<uint16_t>(red << 8)),
                   "c"(static_cast<uint16_t>(green << 8 | blue)));
}
inline uint16_t vbeControllerInfo(uint8_t* buffer256) {
    uint16_t ax = constantInAx(0x4F00);
    asm volatile("callw picstubVideoBios" : "+a"(ax) : "D"(nearOffset(buffer256)) : "memory");
    return ax;
}
inline void vbeModeInfo(uint16_t mode, uint8_t* buffer256) {
    uint16_t ax = constantInAx(0x4F01);
    asm volatile("callw picstubVideoBios" : "+a"(ax) : "c"(constantInCx(mode)), "D"(nearOffset(buffer256)) : "memory");
}
inline uint16_t vbeSetMode(uint16_t mode) {
    uint16_t ax = constantInAx(0x4F02);
    asm volatile("callw picstubVideoBios" : "+a"(ax) : "b"(constantInBx(mode)) : "memory");
    return ax;
}
inline void vbeSetWindow(uint16_t position) {
    uint16_t ax = constantInAx(0x4F05);
    asm volatile("callw picstubVideoBios" : "+a"(ax) : "b"(0), "d"(position));
}
// The window function ends with a far return: push our return address and
// the function's address, and "return" into it.
inline void vbeCallWindowFunction(FarPointer function, uint16_t position) {
    uint32_t address = static_cast<uint32_t>(function.segment) << 16 | function.offset;
    asm volatile(
        "pushal\n\t"
        "pushw %%cs\n\t"
        "pushw $1f\n\t"
        "pushl %0\n\t"
        "movw $0x4F05, %%ax\n\t"
        "xorw %%bx, %%bx\n\t"
        "lretw\n"
        "1:\tpopal"
        :
        : "c"(address), "d"(position)
        : "memory");
}

// ---- Ports and the interrupt flag ------------------------------------------
__attribute__((always_inline)) inline uint8_t inb(uint16_t port) {
    uint8_t value;
    asm volatile("inb %w1, %0" : "=a"(value) : "Nd"(portInDx(port)));
    return value;
}
__attribute__((always_inline)) inline void outb(uint16_t port, uint8_t value) {
    asm volatile("outb %0, %w1" : : "a"(value), "Nd"(portInDx(port)));
}
__attribute__((always_inline)) inline void outw(uint16_t port, uint16_t value) {
    asm volatile("outw %0, %w1" : : "a"(value), "Nd"(portInDx(port)));
}
// A write to the unused diagnostic port 0x80 takes about a microsecond on
// the ISA bus.
inline void ioDelay() { asm volatile("outb %%al, $0x80" : : : "eax"); }
inline void disableInterrupts() { asm volatile("cli" : : : "memory"); }
inline void enableInterrupts() { asm volatile("sti" : : : "memory"); }
// The busy waits poll variables that the timer routine changes: make the
// compiler read them again on every pass.
inline void spinPause() { asm volatile("" : : : "memory"); }

// ---- Far memory ------------------------------------------------------------
// ES is loaded by a push and a pop: a constant segment is then one 3-byte
// push. Offsets go through BX (constants with a 16-bit move).
__attribute__((always_inline)) inline uint8_t farRead8(uint16_t segment, uint16_t offset) {
    uint8_t value;
    asm volatile("pushw %%es\n\tpushw %1\n\tpopw %%es\n\tmovb %%es:(%2), %0\n\tpopw %%es"
                 : "=q"(value)
                 : "ri"(segment), "b"(constantInBx(offset))
                 : "memory");
    return value;
}
__attribute__((always_inline)) inline uint16_t farRead16(uint16_t segment, uint16_t offset) {
    uint16_t value;
    asm volatile("pushw %%es\n\tpushw %1\n\tpopw %%es\n\tmovw %%es:(%2), %0\n\tpopw %%es"
                 : "=r"(value)
                 : "ri"(segment), "b"(constantInBx(offset))
                 : "memory");
    return value;
}
__attribute__((always_inline)) inline void farWrite8(uint16_t segment, uint16_t offset, uint8_t value) {
    asm volatile("pushw %%es\n\tpushw %0\n\tpopw %%es\n\tmovb %2, %%es:(%1)\n\tpopw %%es"
                 :
                 : "ri"(segment), "b"(constantInBx(offset)), "q"(value)
                 : "memory");
}
__attribute__((always_inline)) inline void farWrite16(uint16_t segment, uint16_t offset, uint16_t value) {
    asm volatile("pushw %%es\n\tpushw %0\n\tpopw %%es\n\tmovw %2, %%es:(%1)\n\tpopw %%es"
                 :
                 : "ri"(segment), "b"(constantInBx(offset)), "r"(value)
                 : "memory");
}
__attribute__((always_inline)) inline void farFill16(uint16_t segment, uint16_t offset, uint16_t value,
                                                     uint16_t count) {
    asm volatile("pushw %%es\n\tpushw %2\n\tpopw %%es\n\trep stosw\n\tpopw %%es"
                 : "+D"(offset), "+c"(count)
                 : "ri"(segment), "a"(value)
                 : "memory");
}

// ---- The picture source and the video destination --------------------------
inline void setSourceSegment(uint16_t segment) { asm volatile("movw %0, %%fs" : : "r"(segment)); }
inline uint8_t sourceByte(uint16_t offset) {
    uint8_t value;
    asm volatile("movb %%fs:(%1), %0" : "=q"(value) : "b"(offset) : "memory");
    return value;
}
inline bool sourceExhausted(uint16_t, uint16_t) { return false; }
inline void setVideoSegment(uint16_t segment) { asm volatile("movw %0, %%gs" : : "r"(segment)); }
inline void videoWrite8(uint16_t offset, uint8_t value) {
    asm volatile("movb %1, %%gs:(%0)" : : "D"(offset), "q"(value) : "memory");
}
inline uint16_t fillVideo(uint16_t to, uint8_t value, uint16_t count) {
    asm volatile(
        "pushw %%es\n\t"
        "pushw %%gs\n\t"
        "popw %%es\n\t"
        "rep stosb\n\t"
        "popw %%es"
        : "+D"(to), "+c"(count)
        : "a"(value)
        : "memory");
    return to;
}
inline void copySourceToVideo(uint16_t from, uint16_t to, uint16_t count) {
    asm volatile(
        "pushw %%es\n\t"
        "pushw %%gs\n\t"
        "popw %%es\n\t"
        "rep movsb %%fs:(%%si), %%es:(%%di)\n\t"
        "popw %%es"
        : "+S"(from), "+D"(to), "+c"(count)
        :
        : "memory");
}

// The run-length line decoder (see platform_host.h for what it does), the
// program's hot loop, for a whole LineBatch in one call (a single line is a
// batch of one). While it runs, DS is the source segment and ES the video
// segment, so that a code byte is one lodsb and a pixel one stosb with no
// segment prefix; SI and DI stay in their registers for the whole line, and
// BP points at the batch (BP addresses SS, the viewer's own segment; the
// fields' offsets come in as immediates). CH stays 0, so a run count is one
// byte move into CL. The loop that draws the lines is chosen once a batch
// (its address in lineLoop, called with DX = lineLength for each line):
//
//   - two counters (20), for lines of which only the first storeLength
//     bytes are written, and for a lineLength of 0;
//   - one counter, byte by byte (10), DX the bytes still to come: a literal
//     in lodsb / cmp / jae / stosb / dec / jnz, a run clipped to the line
//     and followed by the next code without a jump back. Lines under 128
//     bytes (a plane line of 640 pixels is 80) take it: on those the
//     four-at-a-time loop's entry and hand-over cost more than it wins;
//   - four at a time (30) for longer lines, DX the bytes still to come less
//     four, so that a sign test tells whether four more fit:
//       . four codes are loaded as one dword, x AND (x << 1) AND 80808080h
//         is 0 when none of them is from 0xC0 up (such a byte has bits 7
//         and 6 set), and the four literals are one dword store; when one
//         is, bsf finds the first such, the literals before it are copied
//         with one rep movsb, and the run follows; after a run, one code by
//         itself, then four at a time again;
//       . a run's count less one comes from one lea of its code (AH stays
//         0xFF in this loop, so AX is 0xFF00 + the code), and one unsigned
//         compare sends both a run of 0 (0xFFFF) and a run of 48 or more
//         off the common path; a shorter run is two stores, its first byte
//         and rep stosb of the rest; one of 48 or more is written in words
//         from an even address (the width of the ISA bus). In an emulator
//         that counts instructions a word fill costs about ten
//         instructions more than rep stosb whatever its length; on the 386
//         it saves half the
//         bus cycles: 48 keeps runs of up to 47 as cheap as the byte loop's
//         and gives the runs of 63 that make up a flat area their words;
//       . a run that leaves fewer than four bytes is clipped to the line's
//         end here; the last three bytes, or fewer, go to the loop byte by
//         byte, and so does the rest of a line after a run of 0 (which ends
//         the line when its code ends at offset 0 or 1).
//     The dword load reads at most three bytes past the line's code, never
//     across the end of the source segment: a line of up to 640 bytes has
//     at most 1,280 bytes of code besides its runs of 0, a run of 0 hands
//     the line to the loop byte by byte, and so does a start past offset
//     0xF000.
static_assert(sizeof(LineBatch) == 20 && offsetof(LineBatch, lineLoop) < 0x80, "the fields are 8-bit displacements");
[[gnu::noinline]] inline void decodeRunLengthLines(LineBatch& batch) {
    LineBatch* at = &batch;
    asm volatile(
        "pushw %%bp\n\t"
        "pushw %%ds\n\t"
        "pushw %%es\n\t"
        "movw %%ax, %%bp\n\t"
        "pushw %%gs\n\t"
        "popw %%es\n\t"
        // The batch's line loop, into lineLoop.
        "movw %c[lineLength](%%bp), %%dx\n\t"
        "movw $20f, %%bx\n\t"
        "cmpw %c[storeLength](%%bp), %%dx\n\t"
        "jne 2f\n\t"
        "testw %%dx, %%dx\n\t"
        "jz 2f\n\t"
        "movw $10f, %%bx\n\t"
        "cmpw $127, %%dx\n\t"
        "jbe 2f\n\t"
        "movw $30f, %%bx\n"
        "2:\tmovw %%bx, %c[lineLoop](%%bp)\n\t"
        "movw %c[segment](%%bp), %%ds\n\t"
        "movw %c[offset](%%bp), %%si\n\t"
        "movw %c[destination](%%bp), %%di\n\t"
        "xorw %%cx, %%cx\n\t"
        "movb $0xFF, %%ah\n"
        // A line: its start offset waits on the stack; DI is its
        // destination.
        "1:\tpushw %%si\n\t"
        "cmpw $0, %c[planeEnd](%%bp)\n\t"
        "jne 3f\n\t"
        "movw %c[lineLength](%%bp), %%dx\n\t"
        "callw *%c[lineLoop](%%bp)\n"
        // The cursor moves on: segment + start / 16, offset (start AND 15)
        // + the code's length, that is SI - (start AND 0xFFF0).
        "5:\tpopw %%bx\n\t"
        "andw $0xFFF0, %%bx\n\t"
        "subw %%bx, %%si\n\t"
        "shrw $4, %%bx\n\t"
        "movw %%ds, %%dx\n\t"
        "addw %%bx, %%dx\n\t"
        "movw %%dx, %%ds\n\t"
        "movw %c[destination](%%bp), %%di\n\t"
        "addw %c[pitch](%%bp), %%di\n\t"
        "movw %%di, %c[destination](%%bp)\n\t"
        "decw %c[lines](%%bp)\n\t"
        "jnz 1b\n\t"
        // The last line's code ends at SI + (its start AND 0xFFF0).
        "movw %%ds, %c[segment](%%bp)\n\t"
        "movw %%si, %c[offset](%%bp)\n\t"
        "shlw $4, %%bx\n\t"
        "addw %%si, %%bx\n\t"
        "movw %%bx, %c[end](%%bp)\n\t"
        "jmp 99f\n"
        // One plane line after another, each through its map mask bit
        // (sequencer index 2), all to the line's start; then all planes.
        "3:\tmovw $0x0102, %%ax\n"
        "4:\tmovw $0x3C4, %%dx\n\t"
        "outw %%ax, %%dx\n\t"
        "pushw %%ax\n\t"
        "movb $0xFF, %%ah\n\t"
        "movw %c[destination](%%bp), %%di\n\t"
        "movw %c[lineLength](%%bp), %%dx\n\t"
        "callw *%c[lineLoop](%%bp)\n\t"
        "popw %%ax\n\t"
        "shlb $1, %%ah\n\t"
        "cmpb %c[planeEnd](%%bp), %%ah\n\t"
        "jb 4b\n\t"
        "movw $0x0F02, %%ax\n\t"
        "movw $0x3C4, %%dx\n\t"
        "outw %%ax, %%dx\n\t"
        "movb $0xFF, %%ah\n\t"
        "jmp 5b\n"
        // Four at a time, DX the bytes to come less four. A line that
        // starts past offset 0xF000: byte by byte.
        "30:\tsubw $4, %%dx\n\t"
        "cmpw $0xF000, %%si\n\t"
        "jb 32f\n\t"
        "addw $4, %%dx\n\t"
        "jmp 10f\n"
        // Four codes with a run code among them: the literals before it
        // are copied, k of them (EBX has bit 8k + 7 set for the run code).
        "34:\tsubw $4, %%si\n\t"
        "bsfl %%ebx, %%ecx\n\t"
        "shrw $3, %%cx\n\t"
        "subw %%cx, %%dx\n\t"
        "rep movsb\n\t"
        "movb $0xFF, %%ah\n\t"
        "js 38f\n\t"
        "lodsb\n"
        // A run: CX its count less one (AH is 0xFF), 0xFFFF for a run of
        // 0; below 47, the compare leaves the carry set for sbb.
        "35:\tleaw 0x3F(%%eax), %%cx\n\t"
        "lodsb\n\t"
        "cmpw $47, %%cx\n\t"
        "jae 36f\n\t"
        "sbbw %%cx, %%dx\n\t"
        "js 37f\n\t"
        "stosb\n\t"
        "rep stosb\n"
        // The next code by itself, without a jump back.
        "32:\tlodsb\n\t"
        "cmpb $0xC0, %%al\n\t"
        "jae 35b\n\t"
        "stosb\n\t"
        "decw %%dx\n\t"
        "js 38f\n"
        "33:\tlodsl\n\t"
        "leal (%%eax,%%eax), %%ebx\n\t"
        "andl %%eax, %%ebx\n\t"
        "andl $0x80808080, %%ebx\n\t"
        "jnz 34b\n\t"
        "stosl\n\t"
        "subw $4, %%dx\n\t"
        "jns 33b\n\t"
        "movb $0xFF, %%ah\n"
        // Fewer than four bytes to come: DX + 4 of them, byte by byte.
        "38:\taddw $4, %%dx\n\t"
        "jnz 10f\n\t"
        "retw\n"
        // One counter, byte by byte.
        "10:\tlodsb\n\t"
        "cmpb $0xC0, %%al\n\t"
        "jae 11f\n\t"
        "stosb\n\t"
        "decw %%dx\n\t"
        "jnz 10b\n\t"
        "retw\n"
        "11:\tandb $0x3F, %%al\n\t"
        "movb %%al, %%cl\n\t"
        "lodsb\n\t"
        "jcxz 13f\n\t"
        "cmpw %%cx, %%dx\n\t"
        "jbe 12f\n\t"
        "subw %%cx, %%dx\n\t"
        "rep stosb\n\t"
        "lodsb\n\t"
        "cmpb $0xC0, %%al\n\t"
        "jae 11b\n\t"
        "stosb\n\t"
        "decw %%dx\n\t"
        "jnz 10b\n\t"
        "retw\n"
        // The run reaches the line's end: its first DX bytes finish it.
        "12:\tmovw %%dx, %%cx\n\t"
        "rep stosb\n\t"
        "retw\n"
        // A run of 0 whose code ends at offset 0 or 1 of the source segment
        // ends the line: a window of nothing but such runs would never end.
        "13:\tcmpw $2, %%si\n\t"
        "jae 10b\n\t"
        "retw\n"
        // A run of 0: the rest of the line byte by byte, from the test at
        // 13. A run of 48 or more: in words.
        "36:\tincw %%cx\n\t"
        "jnz 40f\n\t"
        "addw $4, %%dx\n\t"
        "jmp 13b\n"
        "40:\tsubw %%cx, %%dx\n\t"
        "js 41f\n\t"
        "movb %%al, %%ah\n\t"
        "testw $1, %%di\n\t"
        "jz 42f\n\t"
        "stosb\n\t"
        "decw %%cx\n"
        "42:\tshrw $1, %%cx\n\t"
        "rep stosw\n\t"
        "adcw %%cx, %%cx\n\t"
        "rep stosb\n\t"
        "movb $0xFF, %%ah\n\t"
        "jmp 32b\n"
        // A run that leaves fewer than four bytes (CX its count, DX the
        // bytes to come after it less four): clipped to the line's end,
        // or the rest of the line byte by byte after it.
        "37:\tincw %%cx\n"
        "41:\taddw $4, %%dx\n\t"
        "jg 43f\n\t"
        "addw %%dx, %%cx\n\t"
        "rep stosb\n\t"
        "retw\n"
        "43:\trep stosb\n\t"
        "jmp 10b\n"
        // Two counters: DX bytes still to come out, BX still to be written.
        "20:\tmovw %c[storeLength](%%bp), %%bx\n"
        "21:\tlodsb\n\t"
        "cmpb $0xC0, %%al\n\t"
        "jae 23f\n\t"
        "testw %%bx, %%bx\n\t"
        "jz 22f\n\t"
        "stosb\n\t"
        "decw %%bx\n"
        "22:\tcmpw $1, %%dx\n\t"
        "jbe 29f\n\t"
        "decw %%dx\n\t"
        "jmp 21b\n"
        "23:\tandb $0x3F, %%al\n\t"
        "movb %%al, %%cl\n\t"
        "lodsb\n\t"
        "jcxz 26f\n\t"
        "subw %%cx, %%dx\n\t"
        "jae 24f\n\t"
        "xorw %%dx, %%dx\n"
        "24:\tcmpw %%bx, %%cx\n\t"
        "jbe 25f\n\t"
        "movw %%bx, %%cx\n"
        "25:\tsubw %%cx, %%bx\n\t"
        "rep stosb\n\t"
        "testw %%dx, %%dx\n\t"
        "jnz 21b\n\t"
        "retw\n"
        "26:\tcmpw $2, %%si\n\t"
        "jb 29f\n\t"
        "testw %%dx, %%dx\n\t"
        "jnz 21b\n"
        "29:\tretw\n"
        "99:\tpopw %%es\n\t"
        "popw %%ds\n\t"
        "popw %%bp"
        : "+a"(at)
        : [segment] "i"(offsetof(LineBatch, segment)), [offset] "i"(offsetof(LineBatch, offset)),
          [destination] "i"(offsetof(LineBatch, destination)), [pitch] "i"(offsetof(LineBatch, pitch)),
          [lines] "i"(offsetof(LineBatch, lines)), [planeEnd] "i"(offsetof(LineBatch, planeEnd)),
          [storeLength] "i"(offsetof(LineBatch, storeLength)), [lineLength] "i"(offsetof(LineBatch, lineLength)),
          [end] "i"(offsetof(LineBatch, end)), [lineLoop] "i"(offsetof(LineBatch, lineLoop))
        : "ebx", "ecx", "edx", "esi", "edi", "cc", "memory");
}

// One line: a batch of one from the source segment as set.
inline uint16_t decodeRunLength(uint16_t from, uint16_t to, uint16_t storeLength, uint16_t lineLength) {
    LineBatch batch;
    asm volatile("movw %%fs, %0" : "=r"(batch.segment));
    batch.offset = from;
    batch.destination = to;
    batch.pitch = 0;
    batch.lines = 1;
    batch.planeEnd = 0;
    batch.storeLength = storeLength;
    batch.lineLength = lineLength;
    decodeRunLengthLines(batch);
    return batch.end;
}

// The run-length line that may reach the end of the 64 KB window: the loop
// with both counters, and after each byte written to the window's last
// offset a call of windowEnd with the compiled code's segments (DS = ES =
// SS) and every register kept but ES, the video segment as windowEnd leaves
// it. A run that reaches past the window's end is two string fills round
// that call. BP is the run's end; windowEnd is called through
// crossingWindowEnd, a variable at a fixed address rather than a place on
// a stack that the routine's pushes move.
inline void (*crossingWindowEnd)();
inline uint16_t decodeRunLengthCrossing(uint16_t from, uint16_t to, uint16_t storeLength, uint16_t lineLength,
                                        void (*windowEnd)()) {
    uint16_t count = 0;
    crossingWindowEnd = windowEnd;
    asm volatile(
        "pushw %%bp\n\t"
        "pushw %%ds\n\t"
        "pushw %%es\n\t"
        "pushw %%fs\n\t"
        "popw %%ds\n\t"
        "pushw %%gs\n\t"
        "popw %%es\n"
        "30:\tlodsb\n\t"
        "cmpb $0xC0, %%al\n\t"
        "jae 32f\n\t"
        "testw %%bx, %%bx\n\t"
        "jz 31f\n\t"
        "decw %%bx\n\t"
        "stosb\n\t"
        "testw %%di, %%di\n\t"
        "jnz 31f\n\t"
        "callw 80f\n"
        "31:\tcmpw $1, %%dx\n\t"
        "jbe 90f\n\t"
        "decw %%dx\n\t"
        "jmp 30b\n"
        "32:\tandb $0x3F, %%al\n\t"
        "movb %%al, %%cl\n\t"
        "lodsb\n\t"
        "jcxz 36f\n\t"
        "subw %%cx, %%dx\n\t"
        "jae 33f\n\t"
        "xorw %%dx, %%dx\n"
        "33:\tcmpw %%bx, %%cx\n\t"
        "jbe 34f\n\t"
        "movw %%bx, %%cx\n"
        "34:\tsubw %%cx, %%bx\n\t"
        "movw %%di, %%bp\n\t"
        "addw %%cx, %%bp\n\t"
        "jc 35f\n\t"
        "rep stosb\n\t"
        "jmp 37f\n"
        // The run reaches the window's end: CX - BP bytes up to it, the
        // call, BP bytes from offset 0 on.
        "35:\tsubw %%bp, %%cx\n\t"
        "rep stosb\n\t"
        "callw 80f\n\t"
        "movw %%bp, %%cx\n\t"
        "rep stosb\n"
        "37:\ttestw %%dx, %%dx\n\t"
        "jnz 30b\n\t"
        "jmp 90f\n"
        "36:\tcmpw $2, %%si\n\t"
        "jb 90f\n\t"
        "testw %%dx, %%dx\n\t"
        "jnz 30b\n\t"
        "jmp 90f\n"
        // windowEnd(). It may move the video segment: ES is loaded from it
        // again.
        "80:\tpushal\n\t"
        "pushw %%ds\n\t"
        "pushw %%ss\n\t"
        "popw %%ds\n\t"
        "pushw %%ss\n\t"
        "popw %%es\n\t"
        "calll *%c[windowEnd]\n\t"
        "pushw %%gs\n\t"
        "popw %%es\n\t"
        "popw %%ds\n\t"
        "popal\n\t"
        "retw\n"
        "90:\tpopw %%es\n\t"
        "popw %%ds\n\t"
        "popw %%bp"
        : "+S"(from), "+D"(to), "+b"(storeLength), "+d"(lineLength), "+c"(count)
        : [windowEnd] "i"(&crossingWindowEnd)
        : "eax", "cc", "memory");
    return from;
}

// ---- Observation points for the host tools ---------------------------------
inline void trace(TraceEvent) {}
