// SPDX-License-Identifier: MIT
// The DOS program's first bytes, at 0x0100: the descriptor docbind reads,
// then the stub that moves the code from behind the line table (where its
// place depends on the document) up to the address it was linked for,
// zeroes the zeroed data, sets the stack and calls the viewer.
// Symbols in capitals come from the generated layout.ld.
        .code16
        .section .start, "ax", @progbits
        .globl _start
_start:
        jmp     .Lstub
        .globl  dos_descriptor, dos_stub
dos_descriptor:
        .ascii  "DVCOM1"
        .word   __code_address
        .word   __code_size
        .word   __memory_end
dos_stub:
.Lstub:
        cld
        // The code and the stack sit at the top of the 64 KB segment, which
        // DOS gives only when that much memory is free: the prefix's word
        // at 2 is the first paragraph beyond the program's memory.
        movw    0x0002, %ax
        movw    %cs, %bx
        subw    %bx, %ax
        cmpw    $0x1000, %ax
        jb      no_memory
        // The high half of ESP takes part in 32-bit addressing; clear it.
        movl    $STACK_TOP, %esp
        // Source: the end of the line table. Target above it, so the copy
        // runs from the last byte down and an overlap does no harm.
        movw    ENTRY_COUNT_ADDRESS, %si
        addw    %si, %si
        addw    LINE_TABLE_ADDRESS_ADDRESS, %si
        movw    $__code_size, %cx
        addw    %cx, %si
        decw    %si
        movw    $__code_last, %di
        std
        rep movsb
        cld
        movw    $__bss_start, %di
        movw    $__bss_size, %cx
        xorb    %al, %al
        rep stosb
        calll   dos_main
        int     $0x20
no_memory:
        movw    $no_memory_message, %dx
        movb    $0x09, %ah
        int     $0x21
        int     $0x20

        .section .rodata.start, "a", @progbits
no_memory_message:
        .ascii  "This program needs 64 KB of free memory.\r\n$"

// The memory routines a compiler may call even in freestanding code, with
// the arguments where -mregparm=3 puts them: EAX, EDX, ECX. Each returns
// with a 32-bit return, as the compiler's calls expect.
        .section .text.memory, "ax", @progbits
        .globl memcpy, memmove, memset, memcmp
// memcpy(EAX destination, EDX source, ECX count) -> destination
memcpy:
memmove:
        pushl   %esi
        pushl   %edi
        movw    %ax, %di
        movw    %dx, %si
        cmpw    %si, %di
        jbe     1f
        // Destination above the source: copy from the last byte down.
        addw    %cx, %si
        decw    %si
        addw    %cx, %di
        decw    %di
        std
1:
        rep movsb
        cld
        popl    %edi
        popl    %esi
        retl
// memset(EAX destination, EDX value, ECX count) -> destination
memset:
        pushl   %edi
        movw    %ax, %di
        xchgl   %eax, %edx
        rep stosb
        xchgl   %eax, %edx
        popl    %edi
        retl
// memcmp(EAX a, EDX b, ECX count) -> <0, 0, >0
memcmp:
        pushl   %esi
        pushl   %edi
        movw    %ax, %si
        movw    %dx, %di
        xorl    %eax, %eax
        repe cmpsb
        je      1f
        movb    -1(%si), %al
        movzbl  -1(%di), %edx
        subl    %edx, %eax
1:
        popl    %edi
        popl    %esi
        retl
