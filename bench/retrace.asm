; retrace.com: the floor of the whole-machine figure, a DOS program that sets mode 13h and
; redraws a band of the screen at each vertical retrace until a key is pressed.
; Assembled by bench/whole_machine.sh with nasm -f bin.
        org 100h
        mov ax, 13h                 ; 320x200, 256 colours
        int 10h
        mov ax, 0A000h
        mov es, ax
        xor bx, bx                  ; the frame count, which gives the band its colour
frame:  mov dx, 3DAh                ; input status: bit 3 is set during the retrace
.out:   in al, dx
        test al, 8
        jnz .out                    ; let the retrace now under way end first
.in:    in al, dx
        test al, 8
        jz .in
        inc bx
        mov al, bl
        mov ah, bl
        mov di, 320 * 80            ; a band of 40 lines across the middle
        mov cx, 320 * 40 / 2
        rep stosw
        mov ah, 1                   ; a key waiting?
        int 16h
        jz frame
        xor ah, ah
        int 16h
        mov ax, 3                   ; back to text
        int 10h
        ret
