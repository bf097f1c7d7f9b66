; TICKS.COM: appends the BIOS tick count (the dword at 0040:006C, 18.2 a
; second) to D:\TICKS.BIN, four bytes little-endian. Run before and after a
; program to time it in emulated time. The first run makes the file.
        org     0x100
        cpu     8086

        mov     ax, 0x0040
        mov     es, ax
        mov     ax, [es:0x6C]
        mov     [count], ax
        mov     ax, [es:0x6E]
        mov     [count + 2], ax
        mov     ax, 0x3D01              ; open for writing
        mov     dx, name
        int     0x21
        jnc     opened
        mov     ah, 0x3C                ; the first run makes the file
        xor     cx, cx
        int     0x21
        jc      fail
opened: mov     bx, ax
        mov     ax, 0x4202              ; to the end
        xor     cx, cx
        xor     dx, dx
        int     0x21
        mov     ah, 0x40
        mov     cx, 4
        mov     dx, count
        int     0x21
        mov     ah, 0x3E
        int     0x21
        mov     ax, 0x4C00
        int     0x21
fail:   mov     ax, 0x4C01
        int     0x21

name:   db      'D:\TICKS.BIN', 0
count:  dd      0
