/* SPDX-License-Identifier: MIT */
/* The viewer as a DOS .COM program: one 64 KB segment, loaded at 0x0100.
 *
 *   0x0100             start stub and descriptor, then the read-only data
 *   TITLE_ROW_ADDRESS  the title row, ViewState, the three header words,
 *                      the text and the LineTable (here an empty document)
 *   behind the table   the code and initialised data as stored in the file;
 *                      the stub moves them up to CODE_ADDRESS
 *   CODE_ADDRESS       code, initialised data, zeroed data
 *   STACK_TOP          the stack, growing down
 *
 * Every address below is checked; the link fails when one moves. */
INCLUDE dos_layout.ld
ENTRY(_start)

/* The segment's first byte: the document is read through this symbol. */
docview_segment = 0;
/* The live ViewState words sit in the image, where the layout puts them. */
dos_view_state = VIEW_STATE_ADDRESS;

SECTIONS
{
  . = LOAD_ADDRESS;
  .start : { KEEP(*(.start)) }
  .rodata : {
    *(.rodata.start)
    *(.rodata .rodata.*)
    /* The stub runs no constructors: every global must be constant. */
    __init_begin = .;
    *(.init_array .init_array.* .ctors .ctors.*)
    __init_end = .;
  }
  __rodata_end = .;

  .image TITLE_ROW_ADDRESS : {
    __title_row = .;
    . += TITLE_WIDTH;
    __view_state = .;
    . += VIEW_STATE_SIZE;
    __header = .;
    SHORT(0)             /* text_length */
    SHORT(1)             /* entry_count: the end sentinel alone */
    SHORT(TEXT_ADDRESS)  /* line_table_address */
    __text = .;
    SHORT(TEXT_ADDRESS)  /* LineTable[0], the end sentinel */
    __table_end = .;
  }

  /* Code and initialised data are one block, so the stub moves one. */
  .text CODE_ADDRESS : AT(__table_end) {
    *(.text.memory)
    *(.text .text.*)
    __data_start = .;
    *(.data .data.*)
  }
  __code_address = ABSOLUTE(ADDR(.text));
  __code_size = ABSOLUTE(SIZEOF(.text));
  .bss (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.* COMMON)
  }
  __memory_end = ABSOLUTE(.);
  /* For the stub, which cannot do this arithmetic on undefined symbols. */
  __code_last = ABSOLUTE(ADDR(.text) + SIZEOF(.text) - 1);
  __bss_size = ABSOLUTE(SIZEOF(.bss));

  /* Not loaded: the symbols, for disassembly and the tests. */
  .symtab 0 : { *(.symtab) }
  .strtab 0 : { *(.strtab) }
  .shstrtab 0 : { *(.shstrtab) }
  /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) }
}

ASSERT(_start == LOAD_ADDRESS, "the start stub is not at 0x0100")
ASSERT(dos_descriptor == DESCRIPTOR_ADDRESS, "the descriptor has moved")
ASSERT(dos_stub == DESCRIPTOR_END, "the descriptor's size has changed")
ASSERT(ABSOLUTE(__init_end) == ABSOLUTE(__init_begin),
       "a global needs a constructor at run time; the stub runs none")
ASSERT(__rodata_end <= TITLE_ROW_ADDRESS,
       "the read-only data reaches the title row")
ASSERT(TITLE_ROW_ADDRESS + TITLE_WIDTH == VIEW_STATE_ADDRESS,
       "the title row does not end at ViewState")
ASSERT(__view_state == VIEW_STATE_ADDRESS, "ViewState has moved")
ASSERT(__header == TEXT_LENGTH_ADDRESS, "the header words have moved")
ASSERT(TEXT_LENGTH_ADDRESS + 2 == ENTRY_COUNT_ADDRESS &&
       ENTRY_COUNT_ADDRESS + 2 == LINE_TABLE_ADDRESS_ADDRESS &&
       LINE_TABLE_ADDRESS_ADDRESS + 2 == TEXT_ADDRESS,
       "the header words are not three words in a row")
ASSERT(__text == TEXT_ADDRESS, "the text has moved")
ASSERT(LOADADDR(.text) == __table_end,
       "the code is not stored right behind the line table")
ASSERT(__code_address == CODE_ADDRESS, "the code's run address has moved")
ASSERT(__memory_end + STACK_RESERVE <= STACK_TOP,
       "code, data and stack no longer fit under the stack top: lower kCodeAddress")
