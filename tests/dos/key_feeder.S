// SPDX-License-Identifier: MIT
// A resident keyboard feeder for the DOSBox test, which has no key
// injection of its own. Started before the viewer, it answers INT 16h
// functions 00h and 10h from the keys appended to this file (a word count,
// then scan code and character words). When they are used up it saves the
// text screen and the cursor to SCREEN.BIN, answers Esc so the viewer
// ends, and from then on leaves the keyboard to the BIOS again.
// 8086 code, built like the viewer with clang and ld.lld.
        .code16
        .text
        .globl _start
_start:
        jmp     install

old_vector:
        .word   0, 0
next_key:
        .word   0
keys_left:
        .word   0
done:
        .byte   0
screen_file:
        .asciz  "SCREEN.BIN"

feeder:
        cmpb    $0, %cs:done
        jne     pass_on
        cmpb    $0x00, %ah
        je      serve
        cmpb    $0x10, %ah
        je      serve
pass_on:
        ljmp    *%cs:old_vector
serve:
        cmpw    $0, %cs:keys_left
        je      last
        pushw   %si
        movw    %cs:next_key, %si
        movw    %cs:(%si), %ax
        addw    $2, %cs:next_key
        decw    %cs:keys_left
        popw    %si
        iret
last:
        movb    $1, %cs:done
        call    save_screen
        movw    $0x011B, %ax            // Esc
        iret

// The 4000 bytes of the text page at B800:0000, then the BIOS's cursor
// for page 0 (column, row) at 0040:0050.
save_screen:
        pushw   %bx
        pushw   %cx
        pushw   %dx
        pushw   %ds
        pushw   %cs
        popw    %ds
        movw    $screen_file, %dx
        xorw    %cx, %cx
        movb    $0x3C, %ah
        int     $0x21
        jc      1f
        movw    %ax, %bx
        movw    $0xB800, %ax
        movw    %ax, %ds
        xorw    %dx, %dx
        movw    $4000, %cx
        movb    $0x40, %ah
        int     $0x21
        movw    $0x0040, %ax
        movw    %ax, %ds
        movw    $0x0050, %dx
        movw    $2, %cx
        movb    $0x40, %ah
        int     $0x21
        movb    $0x3E, %ah
        int     $0x21
1:
        popw    %ds
        popw    %dx
        popw    %cx
        popw    %bx
        ret

install:
        movw    $0x3516, %ax            // the old INT 16h vector
        int     $0x21
        movw    %bx, old_vector
        movw    %es, old_vector+2
        movw    $feeder, %dx
        movw    $0x2516, %ax
        int     $0x21
        movw    keys, %ax
        movw    %ax, keys_left
        movw    $keys+2, next_key
        // Stay resident up to the last key, in paragraphs.
        shlw    %ax
        addw    $keys+2+15, %ax
        movb    $4, %cl
        shrw    %cl, %ax
        movw    %ax, %dx
        movw    $0x3100, %ax
        int     $0x21

// The appended keys start here: this must be the file's last label.
keys:
