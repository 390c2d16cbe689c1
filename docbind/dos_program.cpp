// SPDX-License-Identifier: MIT
#include "docbind/dos_program.h"

#include <cstring>

#include "binding/image_builder.h"
#include "document/com_layout.h"
#include "document/document_image.h"

namespace docview {
namespace {

// A program byte by its address; the caller has checked the size.
uint16_t word_at(const uint8_t* bytes, uint32_t address) {
  // The file's first byte loads at kLoadAddress, so an address becomes a file offset by
  // subtracting it. Words are stored low byte first.
  const uint8_t* p = bytes + (address - dos::kLoadAddress);
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint16_t image_word(const std::vector<uint8_t>& image, uint32_t address) {
  // An image is indexed by address directly, with no load address to subtract as in word_at.
  return static_cast<uint16_t>(image[address] | image[address + 1] << 8);
}

}  // namespace

// Callers must test ok() before using the numbers: when the layout check fails, code_address and
// code_size are already filled in.
DosProgramInfo read_dos_program(const ViewerProgram& program) {
  DosProgramInfo info;
  const uint32_t size = static_cast<uint32_t>(program.size);
  const uint32_t header_end = kTextAddress - dos::kLoadAddress;
  if (program.size == 0) {
    info.error =
        "this docbind was built without the DOS program (it needs clang, "
        "lld and llvm at build time)";
    return info;
  }
  // The order matters: the null and size tests stop the chain before memcmp reads the bytes.
  if (program.bytes == nullptr || program.size < header_end ||
      std::memcmp(program.bytes + (dos::kDescriptorAddress - dos::kLoadAddress),
                  dos::kDescriptorMagic, 6) != 0) {
    info.error = "not a docview DOS program";
    return info;
  }
  info.code_address = word_at(program.bytes, dos::kDescriptorCodeAddress);
  info.code_size = word_at(program.bytes, dos::kDescriptorCodeSize);
  const uint32_t text_length = word_at(program.bytes, kTextLengthAddress);
  const uint32_t entry_count = word_at(program.bytes, kEntryCountAddress);
  const uint32_t table = word_at(program.bytes, kLineTableAddressAddress);
  // Each entry takes two bytes. The sum is kept in 32 bits so that it cannot wrap: a table at
  // 0xFFF0 with 16 entries ends at 0x10010, above any 16-bit code address, and is refused below.
  const uint32_t table_end = table + 2 * entry_count;
  // The table must follow the text directly, and the code must follow the table and end the file.
  // With a load address of 0x100, a table end of 0x500 and 0x2000 bytes of code, the size must be
  // 0x2400.
  if (table != kTextAddress + text_length || entry_count == 0 ||
      table_end > info.code_address ||
      size != table_end - dos::kLoadAddress + info.code_size) {
    info.error = "the DOS program's document or code is not where it says";
    return info;
  }
  info.table_end = static_cast<uint16_t>(table_end);
  return info;
}

BoundProgram bind_dos_program(const ViewerProgram& program,
                              const std::vector<uint8_t>& image) {
  BoundProgram result;
  DosProgramInfo info = read_dos_program(program);
  if (!info.ok()) {
    result.error = info.error;
    return result;
  }
  result.error = is_wide_image(image)
                     ? "the DOS program takes only the 64 KB image"
                     : image_size_error(image);
  if (!result.ok()) {
    return result;
  }
  const uint32_t table_end = image_word(image, kLineTableAddressAddress) +
                             2u * image_word(image, kEntryCountAddress);
  // The end is exclusive, so a table that stops exactly at the code address still fits.
  if (table_end > info.code_address) {
    // build_image with the code address as its limit refuses this first,
    // with the figures an author can act on.
    result.error = "the document reaches the DOS program's code";
    return result;
  }
  // The code is stored behind the program's own document, not at code_address, so a program that
  // is already bound can be bound again.
  const uint8_t* code = program.bytes + (info.table_end - dos::kLoadAddress);
  Bytes& out = result.program;
  out.assign(program.bytes,
             program.bytes + (kTitleRowAddress - dos::kLoadAddress));
  out.insert(out.end(), image.begin() + kTitleRowAddress,
             image.begin() + table_end);
  out.insert(out.end(), code, code + info.code_size);
  return result;
}

std::string dos_limit_note(uint32_t code_address) {
  return "room left is under the DOS program's code at " +
         hex_address(code_address) + "\n";
}

}  // namespace docview
