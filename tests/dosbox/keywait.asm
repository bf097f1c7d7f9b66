; KEYWAIT.COM: the DOSBox harness's keyboard stand-in, a tiny TSR on
; interrupt 0x16. Lets the harness know when a program waits for a key, and
; answers that wait with a key the harness chooses, so that no key has to be
; typed into the emulator's window.
;
;   KEYWAIT [Thh...]  install. Each blocking read (AH=00h or 10h) that finds
;                     the BIOS buffer empty creates D:\WAITn.FLG (n = 0, 1,
;                     ... the count of such waits), then reads key n from
;                     D:\KEYS.BIN (two bytes a key: character, scan code),
;                     polling until the harness has appended it, and returns
;                     it as the BIOS would, in AX. It lets four timer ticks
;                     pass before the signal, so the screen has settled. Each "Thh" (hexadecimal
;                     character code) types a key ahead into the BIOS buffer.
;   KEYWAIT S [Thh...] install as a signal only: each such read still
;                     creates D:\WAITn.FLG, then goes on to the BIOS, which
;                     waits for a key typed into the emulator.
;   KEYWAIT W         one blocking read through the installed TSR, then exit:
;                     a point at which the harness can look at the screen
;                     that a program left behind.
; D:\KEYS.BIN must exist before the emulator starts (its drive cache would
; not see a file that appears later).

        org     0x100
        cpu     8086

start:  jmp     install

oldInt16:       dd 0
waitCount:      db 0
signalOnly:     db 0
flagName:       db 'D:\WAIT'
flagDigit:      db '0.FLG', 0
keysName:       db 'D:\KEYS.BIN', 0
keyBuffer:      dw 0

; ---- The resident handler ------------------------------------------------
int16:  cmp     ah, 0x00
        je      blockingRead
        cmp     ah, 0x10
        je      blockingRead
chain:  jmp     far [cs:oldInt16]

blockingRead:
        push    ax
        mov     ah, 0x01                ; key status through the BIOS
        pushf
        call    far [cs:oldInt16]
        pop     ax
        jnz     chain                   ; a key is there: the BIOS returns it
        sti
        push    ax
        push    bx
        push    cx
        push    dx
        push    ds
        push    es
        push    cs
        pop     ds
        ; Let four timer ticks pass first: the emulator shows a new video
        ; mode only from its next frames on, and a screenshot taken before
        ; that comes out empty.
        mov     ax, 0x0040
        mov     es, ax
        mov     bx, [es:0x6C]
        add     bx, 4
.settle:
        cmp     [es:0x6C], bx
        jne     .settle
        ; Signal the wait.
        mov     al, [waitCount]
        add     al, '0'
        mov     [flagDigit], al
        mov     ah, 0x3C
        xor     cx, cx
        mov     dx, flagName
        int     0x21
        jc      .poll
        mov     bx, ax
        mov     ah, 0x3E
        int     0x21
        cmp     byte [signalOnly], 0
        je      .poll
        inc     byte [waitCount]
        pop     es
        pop     ds
        pop     dx
        pop     cx
        pop     bx
        pop     ax
        jmp     chain
        ; Wait for key number waitCount in D:\KEYS.BIN.
.poll:  mov     ax, 0x3D00
        mov     dx, keysName
        int     0x21
        jc      .poll
        mov     bx, ax
        mov     al, [waitCount]
        xor     ah, ah
        shl     ax, 1
        mov     dx, ax
        xor     cx, cx
        mov     ax, 0x4200              ; seek to 2 * waitCount
        int     0x21
        mov     ah, 0x3F
        mov     cx, 2
        mov     dx, keyBuffer
        int     0x21
        pushf
        push    ax
        mov     ah, 0x3E
        int     0x21
        pop     ax
        popf
        jc      .poll
        cmp     ax, 2
        jne     .poll
        inc     byte [waitCount]
        mov     al, [keyBuffer]
        mov     ah, [keyBuffer + 1]
        pop     es
        pop     ds
        pop     dx
        pop     cx
        pop     bx
        add     sp, 2                   ; the caller's AX: the key replaces it
        iret

residentEnd:

; ---- Installation (not kept) ---------------------------------------------
install:
        mov     si, 0x81
        cmp     byte [si], ' '
        jne     .first
        inc     si
.first: cmp     byte [si], 'W'
        jne     .hook
        xor     ah, ah
        int     0x16
        mov     ax, 0x4C00
        int     0x21

.hook:  mov     ax, 0x3516
        int     0x21
        mov     [oldInt16], bx
        mov     [oldInt16 + 2], es
        mov     ax, 0x2516
        mov     dx, int16
        int     0x21
        ; Keys typed ahead: T followed by two hexadecimal digits, each.
.next:  lodsb
        cmp     al, 0x0D
        je      .stay
        cmp     al, 'S'
        je      .signal
        cmp     al, 'T'
        jne     .next
        call    hexDigit
        mov     cl, 4
        shl     al, cl
        mov     ch, al
        call    hexDigit
        or      ch, al
        mov     cl, ch
        xor     ch, ch                  ; scan code 0: only the character counts
        mov     ah, 0x05
        int     0x16
        jmp     .next
.signal:
        mov     byte [signalOnly], 1
        jmp     .next

.stay:  mov     dx, (residentEnd - start + 0x100 + 15) / 16
        mov     ax, 0x3100
        int     0x21

hexDigit:
        lodsb
        sub     al, '0'
        cmp     al, 9
        jbe     .done
        sub     al, 'A' - '0' - 10
.done:  ret
