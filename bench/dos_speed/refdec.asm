; REFDEC.EXE: the speed references, run-length decoders written by hand the
; way a DOS programmer tunes them, for the same pictures and the same screens
; as the viewer, and the floor under them all. Built in the viewer's
; self-executing layout, so that the very same picture file data stands
; behind it:
;   file 0x000 DOS header; image 0x0000 jump, 0x0003 header record,
;   0x0036 palette, 0x0336 this code, 0x2770 stack, 0x2970 picture data.
;
; One source, one screen and one way of drawing per build (nasm -D...):
;   -DTSENG    640x480x256, BIOS mode 2Eh, 64 KB banks through port 3CDh
;   -DVESA     640x480x256, VBE mode 0101h, banks through the window function
;   -DMODE13   320x200x256, BIOS mode 13h
;   -DPLANAR   640x480x16, BIOS mode 12h, four plane lines a line
;   -DWORDS    the word decoder (wordline.inc) in place of the byte decoder
;   -DFLOOR    no decoder: the picture data is the decoded screen, copied
;              with rep movsd (floor.inc)
;   -DSHOW     waits for a key before text mode, so its screen can be taken
;
; The byte decoder:
;   - the source DS:SI is normalised once per line (SI < 16 at a line's start),
;     so a line's code is read through SI alone;
;   - one counter, the line's bytes still to come, so that a literal is
;     lodsb / cmp / jae / stosb / dec / jnz: six instructions, 9 bytes;
;   - a run is clipped to what is left of the line and written with one
;     rep stosb, and goes on to the next code without a jump back; a run
;     that reaches past the line's end is read whole and its surplus
;     dropped, the next line beginning with the byte after it;
;   - the bank is checked once per line: only a line whose end lies past the
;     window's end (its BX wraps) takes the careful path, which checks DI
;     after every byte and maps the next bank when it wraps to 0.
; The picture's width must be the screen's (640 or 320): the reference
; clips nothing at the right edge. Any other width exits with code 1 before
; the mode is set.
        cpu     386
        bits    16

FILE_BYTES      equ 0x200 + 0x2970

%ifdef TSENG
%define BANKED
%elifdef VESA
%define BANKED
%endif

%ifdef MODE13
LINE_BYTES      equ 320
SCREEN_WIDTH    equ 320
SCREEN_LINES    equ 200
%elifdef PLANAR
LINE_BYTES      equ 80
SCREEN_WIDTH    equ 640
SCREEN_LINES    equ 480
%else
LINE_BYTES      equ 640
SCREEN_WIDTH    equ 640
SCREEN_LINES    equ 480
%endif

; ---- DOS header ------------------------------------------------------------
        org     0
header:
        dw      0x5A4D, FILE_BYTES % 512, (FILE_BYTES + 511) / 512, 0, 0x20, 0, 0xFFFF
        dw      0x0277, 0x0200, 0, 0, 0, 0x22, 0
        db      0x01, 0x00, 0xFB, 0x20, 0x72, 0x6A
        times   0x200 - ($ - header) db 0

; ---- Load image --------------------------------------------------------------
        section image vstart=0
image:  jmp     near entry
        times   0x03 - ($ - image) db 0
        dw      0xA7CE, 1, 5, 0x2970
width:  dw      0
height: dw      0
perLine: dw     0
        dw      8, 2
        times   8 db 0
        db      'reference', 0
        times   0x36 - ($ - image) db 0
palette: times  768 db 0

entry:  push    cs
        pop     ds
        cld
        cmp     word [width], SCREEN_WIDTH
        je      .lengthOk
        mov     ax, 0x4C01
        int     0x21
.lengthOk:

; ---- Mode and colours ----------------------------------------------------------
%ifdef TSENG
        mov     ax, 0x002E
        int     0x10
%elifdef VESA
        mov     ax, 0x4F02
        mov     bx, 0x0101
        int     0x10
        push    cs
        pop     es
        mov     ax, 0x4F01
        mov     cx, 0x0101
        mov     di, modeInfo
        int     0x10
        ; Window position per 64 KB bank: 64 / WinGranularity (in KB).
        mov     ax, 64
        xor     dx, dx
        div     word [modeInfo + 4]
        mov     [bankStep], ax
%elifdef MODE13
        mov     ax, 0x0013
        int     0x10
%elifdef PLANAR
        mov     ax, 0x0012
        int     0x10
        ; Palette registers n -> n, overscan 0, through the BIOS.
        push    cs
        pop     es
        mov     ax, 0x1002
        mov     dx, identity
        int     0x10
%endif
        ; DAC: the entries the mode shows, each component >> 2.
        mov     dx, 0x3C8
        xor     al, al
        out     dx, al
        inc     dx
        mov     si, palette
%ifdef PLANAR
        mov     cx, 16 * 3
%else
        mov     cx, 768
%endif
.dac:   lodsb
        shr     al, 2
        out     dx, al
        loop    .dac

; ---- Drawing -------------------------------------------------------------------
%ifdef FLOOR
%include "floor.inc"
%else
        ; Source DS:SI from image offset 0x2970, destination ES:DI = A000:0.
        mov     ax, cs
        add     ax, 0x0297
        mov     ds, ax
        xor     si, si
        mov     ax, 0xA000
        mov     es, ax
        xor     di, di
        mov     bp, [cs:height]
        cmp     bp, SCREEN_LINES
        jbe     .lines
        mov     bp, SCREEN_LINES
.lines: test    bp, bp
        jz      .done
        xor     cx, cx                  ; CH stays 0: CX is 0 after every rep
%ifdef BANKED
        xor     al, al
        call    selectBank
%endif

.line:  mov     ax, si                  ; normalise the source
        shr     ax, 4
        mov     dx, ds
        add     dx, ax
        mov     ds, dx
        and     si, 0x000F
%ifdef PLANAR
        mov     dx, 0x0102              ; map mask index 2, plane bit in DH
.plane: push    dx
        mov     ax, dx
        mov     dx, 0x3C4
        out     dx, ax
        push    di
        call    plainLine
        pop     di
        pop     dx
        shl     dh, 1
        cmp     dh, 0x10
        jb      .plane
        add     di, LINE_BYTES
%elifdef BANKED
        mov     bx, di
        add     bx, LINE_BYTES
        jc      .careful
        call    plainLine
        jmp     .next
.careful:
        call    carefulLine
.next:
%else
        call    plainLine
%endif
        dec     bp
        jnz     .line

%endif
.done:
%ifdef PLANAR
        mov     ax, 0x0F02              ; all planes again for the BIOS
        mov     dx, 0x3C4
        out     dx, ax
%endif
%ifdef SHOW
        xor     ah, ah
        int     0x16
%endif
        mov     ax, 0x0003
        int     0x10
        mov     ax, 0x4C00
        int     0x21

%ifdef WORDS
%include "wordline.inc"
%else
; One line of LINE_BYTES bytes into ES:DI, with no bank end in it. DX
; counts the bytes still to come; CX is 0. A run that reaches the line's end
; is cut there; one that ends before it goes on with the next code at once.
plainLine:
        mov     dx, LINE_BYTES
.lit:   lodsb
        cmp     al, 0xC0
        jae     .run
        stosb
        dec     dx
        jnz     .lit
        ret
.run:   and     al, 0x3F
        mov     cl, al
        lodsb
        cmp     cx, dx
        jae     .last
        sub     dx, cx
        rep     stosb
        lodsb
        cmp     al, 0xC0
        jae     .run
        stosb
        dec     dx
        jnz     .lit
        ret
.last:  mov     cx, dx
        rep     stosb
        ret

%endif

%ifdef BANKED
; One line whose end lies past the window's end: DI is checked after every
; byte, and the next bank mapped when it wraps to 0. CX is 0.
carefulLine:
        mov     dx, LINE_BYTES          ; bytes still to come on this line
.code:  lodsb
        mov     cl, 1
        cmp     al, 0xC0
        jb      .put
        and     al, 0x3F
        mov     cl, al
        lodsb
        cmp     cx, dx
        jbe     .put
        mov     cx, dx
.put:   sub     dx, cx
        jcxz    .end
.byte:  stosb
        test    di, di
        jnz     .more
        push    ax
        mov     al, [cs:bank]
        inc     ax
        call    selectBank
        pop     ax
.more:  loop    .byte
.end:   test    dx, dx
        jnz     .code
        ret

; Maps 64 KB bank AL into the window at A000h.
selectBank:
        mov     [cs:bank], al
        push    dx
%ifdef TSENG
        mov     ah, al
        shl     ah, 4
        or      al, ah                  ; read and write bank alike
        mov     dx, 0x3CD
        out     dx, al
%elifdef VESA
        push    bx
        push    cx
        xor     ah, ah
        mul     word [cs:bankStep]
        mov     dx, ax
        xor     bx, bx                  ; window A
        cmp     word [cs:modeInfo + 0x0E], 0
        je      .bios
        call    far [cs:modeInfo + 0x0C]
        jmp     .mapped
.bios:  mov     ax, 0x4F05
        int     0x10
.mapped:
        pop     cx
        pop     bx
%endif
        pop     dx
        ret

bank:   db      0
%endif

%ifdef VESA
bankStep: dw    1
modeInfo: times 256 db 0
%endif
%ifdef PLANAR
identity: db    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0
%endif

        times   0x2970 - ($ - image) db 0
