// SPDX-License-Identifier: MIT
// docbind --dos: the document at the image's addresses between the DOS
// program's stub and its code, and the limit the code sets.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "binding/image_builder.h"
#include "docbind/command_line.h"
#include "docbind/dos_program.h"
#include "docbind_support.h"
#include "document/com_layout.h"
#include "document/document_image.h"

namespace docview {
namespace {

namespace fs = std::filesystem;
using testing::docbind;
using testing::document_of;
using testing::file_bytes;
using testing::Outcome;
using testing::Scratch;
using testing::text;

constexpr size_t kOffset = dos::kLoadAddress;  // file offset = address - it

const Bytes& empty_program() {
  static const Bytes program = file_bytes(DOCVIEW_DOS_TEMPLATE);
  return program;
}

ViewerProgram as_program(const Bytes& bytes) {
  return {bytes.data(), bytes.size()};
}

// The most text bytes `lines` lines may have under the DOS program's code.
size_t most_text_bytes(size_t lines) {
  return dos::kCodeAddress - kTextAddress - 2 * (lines + 1);
}

// docbind carrying the DOS program the build makes.
Outcome docbind_dos(const std::vector<std::string>& args) {
  return docbind(args, {}, as_program(empty_program()));
}

TEST(DosProgram, TheBuildsProgramDescribesItself) {
  DosProgramInfo info = read_dos_program(as_program(empty_program()));
  ASSERT_TRUE(info.ok()) << info.error;
  EXPECT_EQ(info.code_address, dos::kCodeAddress);
  // The empty document: no text, a table of the end sentinel alone.
  EXPECT_EQ(info.table_end, kTextAddress + 2);
  EXPECT_EQ(empty_program().size(), info.table_end - kOffset + info.code_size);
}

TEST(DosProgram, TheImageSitsBetweenTheStubAndTheCode) {
  const Bytes& empty = empty_program();
  DosProgramInfo info = read_dos_program(as_program(empty));
  ImageResult image =
      build_image(Bytes{'~', '1', 'F', 'a', '\r', '\n', 'b', '\r', '\n'},
                  centred_title(Bytes{'T'}), info.code_address);
  ASSERT_TRUE(image.ok()) << image.error;
  BoundProgram bound = bind_dos_program(as_program(empty), image.image);
  ASSERT_TRUE(bound.ok()) << bound.error;
  const Bytes& p = bound.program;
  const size_t table_end = kTextAddress + 9 + 2 * 3;

  ASSERT_EQ(p.size(), table_end - kOffset + info.code_size);
  // Stub, descriptor and read-only data as built.
  EXPECT_TRUE(std::equal(p.begin(), p.begin() + (kTitleRowAddress - kOffset),
                         empty.begin()));
  // Title row, zero ViewState, header, text and table as the image has
  // them, each at its own address.
  EXPECT_TRUE(std::equal(p.begin() + (kTitleRowAddress - kOffset),
                         p.begin() + (table_end - kOffset),
                         image.image.begin() + kTitleRowAddress));
  EXPECT_EQ(p[kTitleRowAddress + 39 - kOffset], 'T');
  EXPECT_EQ(p[kViewStateAddress - kOffset], 0);
  EXPECT_EQ(p[kTextAddress - kOffset], '~');
  // The code as built, behind the table.
  EXPECT_TRUE(std::equal(p.begin() + (table_end - kOffset), p.end(),
                         empty.end() - info.code_size));

  // A bound program binds again like the empty one.
  ImageResult other =
      build_image(Bytes{'z', '\r', '\n'}, TitleRow{}, info.code_address);
  BoundProgram from_bound = bind_dos_program(as_program(p), other.image);
  BoundProgram from_empty = bind_dos_program(as_program(empty), other.image);
  ASSERT_TRUE(from_bound.ok()) << from_bound.error;
  EXPECT_EQ(from_bound.program, from_empty.program);
}

TEST(DosProgram, BytesThatAreNoDocviewProgramAreRefused) {
  Bytes cut(empty_program().begin(), empty_program().end() - 1);
  Bytes foreign = empty_program();
  foreign[dos::kDescriptorAddress - kOffset] = 'X';
  Bytes moved = empty_program();
  moved[kLineTableAddressAddress - kOffset] += 2;  // table not after text
  for (const Bytes& b : {Bytes{}, Bytes(200, 0x90), cut, foreign, moved}) {
    EXPECT_FALSE(read_dos_program(as_program(b)).ok()) << b.size();
  }
}

TEST(DocbindDos, BindsUpToTheCodeAndRefusesBeyondNamingIt) {
  Scratch s;
  const size_t lines = 1000;
  std::string fits =
      s.put("fits.txt", text(document_of(lines, most_text_bytes(lines))));
  std::string over =
      s.put("over.txt", text(document_of(lines, most_text_bytes(lines) + 1)));

  Outcome ok = docbind_dos({"--dos", fits, "-o", s.path("FITS.COM")});
  ASSERT_EQ(ok.status, 0) << ok.err;
  DosProgramInfo info =
      read_dos_program(as_program(file_bytes(s.path("FITS.COM"))));
  ASSERT_TRUE(info.ok()) << info.error;
  EXPECT_EQ(info.table_end, dos::kCodeAddress);

  Outcome refused = docbind_dos({"--dos", over, "-o", s.path("OVER.COM")});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("1 byte over the limit " +
                             hex_address(dos::kCodeAddress)),
            std::string::npos)
      << refused.err;
  EXPECT_FALSE(fs::exists(s.path("OVER.COM")));

  // The native viewer has the room up to its own limit.
  Outcome check = docbind_dos({"--check", fits});
  Outcome check_dos = docbind_dos({"--check", "--dos", fits});
  EXPECT_EQ(check_dos.status, 0) << check_dos.err;
  EXPECT_NE(check.out.find("room left: " +
                           std::to_string(kImageLimit - dos::kCodeAddress) +
                           " bytes\n"),
            std::string::npos)
      << check.out;
  EXPECT_NE(check_dos.out.find("room left: 0 bytes\n"), std::string::npos)
      << check_dos.out;
  EXPECT_NE(check_dos.out.find("room left is under the DOS program's code at " +
                               hex_address(dos::kCodeAddress) + "\n"),
            std::string::npos)
      << check_dos.out;
  Outcome check_over = docbind_dos({"--check", "--dos", over});
  EXPECT_EQ(check_over.status, 1);
  EXPECT_NE(check_over.out.find("room left: -1 bytes (over the limit)"),
            std::string::npos)
      << check_over.out;
}

TEST(DocbindDos, WithoutACarriedProgramDosFails) {
  Scratch s;
  std::string input = s.put("a.txt", "a\n");
  // A build without the DOS program carries none; a damaged one, bytes
  // that are no DOS program.
  Outcome none = docbind({"--dos", input, "-o", s.path("A.COM")});
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find("--dos: this docbind was built without the DOS "
                          "program"),
            std::string::npos)
      << none.err;
  const Bytes junk(4096, 0x90);
  Outcome damaged =
      docbind({"--dos", input, "-o", s.path("A.COM")}, {}, as_program(junk));
  EXPECT_EQ(damaged.status, 1);
  EXPECT_NE(damaged.err.find("--dos: not a docview DOS program"),
            std::string::npos)
      << damaged.err;
  EXPECT_FALSE(fs::exists(s.path("A.COM")));
}

}  // namespace
}  // namespace docview
