; TICKS.COM: appends the time to D:\TICKS.BIN as six bytes little-endian:
; the BIOS tick count (the dword at 0040:006C, 18.2 a second) and the
; timer's channel 0 counter, which counts each tick's 65,536 steps down.
; Run before and after a program to time it in emulated time to a fraction
; of a tick: ticks + (65536 - counter) / 65536.
; The first run makes the file and puts channel 0 into mode 2 (rate
; generator, count 65,536: the same 18.2 ticks a second), in which the
; counter runs down once a tick; the BIOS's mode 3 runs it down twice.
        org     0x100
        cpu     8086

        mov     ax, 0x3D01              ; open for writing
        mov     dx, name
        int     0x21
        jnc     opened
        mov     ah, 0x3C                ; the first run makes the file
        xor     cx, cx
        int     0x21
        jc      fail
        mov     bx, ax
        mov     al, 0x34                ; channel 0, low then high byte, mode 2
        out     0x43, al
        xor     al, al
        out     0x40, al
        out     0x40, al
        jmp     now
opened: mov     bx, ax
now:    mov     ax, 0x0040
        mov     es, ax
        sti
again:  mov     cx, [es:0x6C]
        mov     dx, [es:0x6E]
        xor     al, al                  ; latch channel 0
        out     0x43, al
        in      al, 0x40
        mov     ah, al
        in      al, 0x40
        xchg    al, ah
        ; A tick between the two reads of the count: read again.
        cmp     cx, [es:0x6C]
        jne     again
        cmp     dx, [es:0x6E]
        jne     again
        mov     [count], cx
        mov     [count + 2], dx
        mov     [count + 4], ax
        mov     ax, 0x4202              ; to the end
        xor     cx, cx
        xor     dx, dx
        int     0x21
        mov     ah, 0x40
        mov     cx, 6
        mov     dx, count
        int     0x21
        mov     ah, 0x3E
        int     0x21
        mov     ax, 0x4C00
        int     0x21
fail:   mov     ax, 0x4C01
        int     0x21

name:   db      'D:\TICKS.BIN', 0
count:  dw      0, 0, 0
