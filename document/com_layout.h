// SPDX-License-Identifier: MIT
// Where the DOS program keeps what the document image does not fix: the
// address its code runs from, its stack, and the descriptor docbind reads.
// Shared by the 16-bit build (through the generated linker script) and by
// docbind, so the two cannot disagree.
#pragma once

#include <stdint.h>

#include "document/document_image.h"

namespace docview::dos {

// The start stub moves the code, stored behind the line table, up to here.
// Text and line table must end at or below it. Lower it if the linker
// says the code and stack no longer fit under the stack top.
inline constexpr uint16_t kCodeAddress = 0xE000;
// The stack grows down from here (SP after start-up).
inline constexpr uint16_t kStackTop = 0xFFFE;
// Kept free below the stack top for the viewer's own calls and for the
// BIOS, DOS and interrupt handlers, which run on the program's stack.
inline constexpr uint16_t kStackReserve = 0x0800;

// A .COM program is loaded at 0x0100, where the document image starts, so
// file offset = address - 0x0100.
inline constexpr uint16_t kLoadAddress = kImageBase;

// The descriptor follows the stub's first jump: "DVCOM1", then the words
// code address, code size (bytes moved: code and initialised data) and the
// end of the program's memory (code, data, zeroed data).
inline constexpr uint16_t kDescriptorAddress = 0x0102;
inline constexpr char kDescriptorMagic[7] = "DVCOM1";
inline constexpr uint16_t kDescriptorCodeAddress = kDescriptorAddress + 6;
inline constexpr uint16_t kDescriptorCodeSize = kDescriptorAddress + 8;
inline constexpr uint16_t kDescriptorMemoryEnd = kDescriptorAddress + 10;
inline constexpr uint16_t kDescriptorEnd = kDescriptorAddress + 12;

}  // namespace docview::dos
