// The fixed start of the load image and the two assembly routines of the
// real-mode program: the entry, with its processor check, and the timer
// interrupt routine of the timed wait.
//
//  image offset 0x0000  E9 lo hi   near jump to picstubEntry
//  image offset 0x0003  PictureHeader, as the viewer is built: no picture
//  image offset 0x0036  PicturePalette, all black
// The linker script (picstub.ld) puts each section at its offset.

    .code16

// ---- Image offset 0: the jump -------------------------------------------
// Written as bytes: the assembler would pick a 2-byte short jump otherwise.
    .section .image.jump, "ax", @progbits
    .byte 0xE9
    .word picstubEntry - 3

// ---- Image offset 0x03: PictureHeader -------------------------------------
    .section .image.header, "aw", @progbits
    .globl picstubPictureHeader
picstubPictureHeader:
    .word 0xA7CE            // signature
    .word 1, 5              // versionMajor, versionMinor: the viewer's 1.5
    .word 0x2970            // dataOffset: first byte after the stack
    .word 0, 0              // width, height: no picture
    .word 0, 0, 0           // bytesPerLine, bitsPerPixel, encoding
    .fill 8, 1, 0           // reserved
1:  .asciz "picstub 1.5"    // creatorText, filled with zeros to 25 bytes
    .fill 25 - (. - 1b), 1, 0

// ---- Image offset 0x36: PicturePalette -------------------------------------
    .section .image.palette, "aw", @progbits
    .globl picstubPicturePalette
picstubPicturePalette:
    .fill 768, 1, 0

// ---- Entry ------------------------------------------------------------------
// DOS starts the image at CS:0000 with SS:SP = CS+0277h:0200h, the top of the
// stack at image offset 0x2970. Everything before the 386 test is plain 8086
// code, because the compiled viewer (0x66/0x67-prefixed 32-bit operations)
// would run as garbage on an 8086 or 286.
//
// On an older processor the program writes OLD_CPU_TEXT and exits with code
// 3 (EXIT_OLD_CPU). Assembling with -DPICSTUB_FORCE_OLD_CPU takes that branch
// on every processor, so that it can be tried on an emulator of a 386.
    .section .text.entry, "ax", @progbits
    .globl picstubEntry
picstubEntry:
    cld
    // 8086 and 80186: FLAGS bits 12-15 always read as ones.
    pushfw
    popw    %ax
    andw    $0x0FFF, %ax
    pushw   %ax
    popfw
    pushfw
    popw    %ax
    andw    $0xF000, %ax
    cmpw    $0xF000, %ax
    je      oldCpu
    // 80286 in real mode: bits 12-14 (IOPL, NT) always read as zeros.
    movw    $0x7000, %ax
    pushw   %ax
    popfw
    pushfw
    popw    %ax
    testw   $0x7000, %ax
    jz      oldCpu
#ifdef PICSTUB_FORCE_OLD_CPU
    jmp     oldCpu
#endif
    // A 386 or later: DS = ES = SS = CS, the same stack top with the upper
    // half of ESP cleared, FLAGS clean again (IOPL bits set above).
    pushw   $0x0002
    popfw
    movw    %cs, %ax
    movw    %ax, %ds
    movw    %ax, %es
    movw    %ax, %ss
    movl    $0x2970, %esp       // no interrupt between the two moves
    sti
    calll   _Z9runViewerv       // ends the program through DOS

oldCpu:
    pushw   %cs
    popw    %ds
    movw    $oldCpuText, %dx
    movb    $0x09, %ah
    int     $0x21
    movw    $0x4C03, %ax        // exit code 3: EXIT_OLD_CPU of control/viewer.h
    int     $0x21

    .section .rodata.entry, "a", @progbits
oldCpuText:
    .ascii "This program needs an 80386 or better.\r\n$"

// ---- Video BIOS -------------------------------------------------------------
// INT 10h with every register but AX kept: video BIOSes destroy BP, SI, DI
// or the upper halves of 32-bit registers in some calls. Reached by a 16-bit
// near call (3 bytes a call site) from platform_dos.h.
    .section .text.video, "ax", @progbits
    .globl picstubVideoBios
picstubVideoBios:
    pushal
    int     $0x10
    movw    %ax, 28(%esp)       // into the saved EAX
    popal
    retw

// ---- Timer hook -------------------------------------------------------------
// Installed on interrupt 0x1C during a timed wait. It keeps every register
// and calls the compiled tickHandler() with DS = ES = CS, DF clear and a
// stack in the viewer's segment: the interrupted code's stack when that is
// ours (SS = CS), otherwise, when the tick came inside a DOS or BIOS call
// running on a stack of its own, the lower half of the viewer's stack area,
// which the viewer's own calls (about 100 to 300 bytes from the top) do not
// reach.
    .section .text.tick, "ax", @progbits
    .globl picstubTickInterrupt
picstubTickInterrupt:
    pushw   %ds
    pushw   %es
    pushal
    cld
    movw    %cs, %ax
    movw    %ax, %ds
    movw    %ax, %es
    movw    %ss, %bx
    cmpw    %ax, %bx
    je      1f
    // A foreign stack: switch, keeping the old SS:ESP on the new one.
    movl    %esp, %ecx
    movw    %ax, %ss
    movl    $0x2870, %esp
    pushw   %bx
    pushl   %ecx
    calll   _Z11tickHandlerv
    popl    %ecx
    popw    %bx
    movw    %bx, %ss
    movl    %ecx, %esp
    jmp     2f
1:  calll   _Z11tickHandlerv
2:  popal
    popw    %es
    popw    %ds
    iretw

    .section .note.GNU-stack, "", @progbits
