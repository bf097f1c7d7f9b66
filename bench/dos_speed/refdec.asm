; REFDEC.EXE: the speed reference, a minimal hand-written decoder of an 8-bit
; run-length picture into the Tseng Labs ET4000 640x480x256 mode (BIOS mode
; 2Eh), built in the same self-executing layout as the viewer so that the
; very same picture file data can stand behind it:
;   file 0x000 DOS header; image 0x0000 jump, 0x0003 header record,
;   0x0036 palette, 0x0336 this code, 0x2770 stack, 0x2970 picture data.
; It sets the mode, loads the DAC, decodes every line straight into the
; window at A000h (switching the 64 KB bank through port 3CDh when the
; window's end is reached), sets text mode 3 and exits. Assembled with
; -DSHOW it waits for a key before text mode, so its screen can be compared.
        cpu     386
        bits    16

FILE_BYTES      equ 0x200 + 0x2970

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
        mov     ax, 0x002E
        int     0x10
        ; DAC: 256 entries, each component >> 2.
        mov     dx, 0x3C8
        xor     al, al
        out     dx, al
        inc     dx
        mov     si, palette
        mov     cx, 768
.dac:   lodsb
        shr     al, 2
        out     dx, al
        loop    .dac
        ; Source DS:SI from image offset 0x2970, destination ES:DI = A000:0.
        mov     ax, cs
        add     ax, 0x0297
        mov     ds, ax
        xor     si, si
        mov     ax, 0xA000
        mov     es, ax
        xor     di, di
        xor     bl, bl                  ; bank
        mov     al, bl
        mov     dx, 0x3CD
        out     dx, al
        mov     bp, [cs:height]
.line:  mov     dx, [cs:perLine]        ; bytes still to produce on this line
.code:  lodsb
        cmp     al, 0xC0
        jae     .run
        stosb
        test    di, di
        jz      .bank1
.next1: dec     dx
        jnz     .code
        jmp     .endLine
.run:   and     al, 0x3F
        movzx   cx, al
        sub     dx, cx
        lodsb
        jcxz    .runEnd
.fill:  stosb
        test    di, di
        jz      .bank2
.next2: loop    .fill
.runEnd:
        test    dx, dx
        jnz     .code
.endLine:
        ; Keep SI small: fold it into DS.
        mov     ax, si
        shr     ax, 4
        mov     cx, ds
        add     cx, ax
        mov     ds, cx
        and     si, 0x000F
        dec     bp
        jnz     .line
%ifdef SHOW
        xor     ah, ah                  ; -DSHOW: wait for a key, to look at it
        int     0x16
%endif
        mov     ax, 0x0003
        int     0x10
        mov     ax, 0x4C00
        int     0x21

.bank1: call    nextBank
        jmp     .next1
.bank2: call    nextBank
        jmp     .next2

nextBank:
        push    dx
        push    ax
        inc     bl
        mov     al, bl
        shl     al, 4
        or      al, bl                  ; read and write bank alike
        mov     dx, 0x3CD
        out     dx, al
        pop     ax
        pop     dx
        ret

        times   0x2970 - ($ - image) db 0
