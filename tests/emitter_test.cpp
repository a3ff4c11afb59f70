// The text of one block, in the list and string forms, checked against a
// reference and against the literal text a reader of the generated file
// sees; formatted writes; and the names C's library takes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <ostream>
#include <string>

#include "emitter/OutputFile.h"
#include "emitter/ReservedNames.h"
#include "emitter/SourceEmitter.h"
#include "emitter/StringForm.h"
#include "support/ExpectedSource.h"
#include "support/ToolRun.h"

namespace pelkaforge::testing {
namespace {

struct BlockCase {
  std::string name;
  std::int32_t index;
  Block block;
  std::string comment;    // the block's first line
  std::string first_row;  // the line after it
};

void PrintTo(const BlockCase& c, std::ostream* out) { *out << c.name; }

Block Counting() {
  Block block{};
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = i & 0xFF;
  return block;
}

Block Filled(std::uint8_t value) {
  Block block{};
  block.fill(value);
  return block;
}

const std::string CountingRow =
    "    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, "
    "0x0b, 0x0c, 0x0d, 0x0e, 0x0f, \n";
const std::string FfRow =
    "    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, "
    "0xff, 0xff, 0xff, 0xff, 0xff, \n";
const std::string ZeroRow =
    "    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, "
    "0x00, 0x00, 0x00, 0x00, 0x00, \n";

const BlockCase BlockCases[] = {
    {"CountingFirst", 0, Counting(), "    // block 0\n", CountingRow},
    {"Nine", 9, Filled(0xFF), "    // block 9\n", FfRow},
    {"TenNoLeadingZero", 10, Filled(0x00), "    // block 10\n", ZeroRow},
    {"Widest", -2147483647 - 1, Filled(0x00), "    // block -2147483648\n",
     ZeroRow},
    {"Largest", 2147483647, Filled(0xFF), "    // block 2147483647\n", FfRow},
};

class FormatBlockTest : public ::testing::TestWithParam<BlockCase> {};

TEST_P(FormatBlockTest, WritesCommentThen32RowsOf16Elements) {
  const BlockCase& c = GetParam();
  std::array<char, BlockTextCapacity> text;
  const std::string formatted(text.data(), FormatBlock(c.index, c.block, text));

  ASSERT_EQ(formatted.substr(0, c.comment.size()), c.comment);
  EXPECT_EQ(formatted.substr(c.comment.size(), 101), c.first_row);
  // Every row is four spaces, 16 elements of six characters and a break.
  EXPECT_EQ(formatted.size(), c.comment.size() + 32 * 101);
  if (c.index == 0) {
    // A whole file of this one block, less its banner, head and tail.
    const std::string expected = ExpectedSource(
        std::string(reinterpret_cast<const char*>(c.block.data()), 512), "\n");
    EXPECT_NE(expected.find(formatted), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Blocks, FormatBlockTest,
                         ::testing::ValuesIn(BlockCases),
                         [](const ::testing::TestParamInfo<BlockCase>& info) {
                           return info.param.name;
                         });

TEST(FormatBlockTest, SixteenthRowOfCountingBlockEndsWithFf) {
  std::array<char, BlockTextCapacity> text;
  const std::string formatted(text.data(), FormatBlock(0, Counting(), text));
  const std::string row16 = formatted.substr(15 + 15 * 101, 101);
  EXPECT_EQ(row16.substr(row16.size() - 7), "0xff, \n");
}

// The string form's piece of a block that starts with these bytes, the rest
// 'Z': what a reader sees, each escape as short as C allows.
struct PieceCase {
  std::string name;
  std::string bytes;
  std::string piece;  // its start
};

void PrintTo(const PieceCase& c, std::ostream* out) { *out << c.name; }

const PieceCase PieceCases[] = {
    {"Printable", "Pelkaforge $@`'", "Pelkaforge $@`'"},
    // Never two '?' in a row: "??=" would be a trigraph, "#".
    {"QuestionMarks",
     "?"
     "?"
     "?=?"
     "?/?",
     "?\\?\\?=?\\?/?"},
    {"NamedEscapes", "\a\b\t\n\v\f\r\"\\", "\\a\\b\\t\\n\\v\\f\\r\\\"\\\\"},
    {"ShortOctal", std::string("\0A\x1fx\xff\x7f", 6), "\\0A\\37x\\377\\177"},
    // An octal escape takes up to three digits: before one, it has three.
    {"OctalBeforeDigit",
     std::string("\0"
                 "7\x01"
                 "0\0"
                 "8",
                 6),
     "\\0007\\0010\\08"},
};

class FormatStringBlockTest : public ::testing::TestWithParam<PieceCase> {};

TEST_P(FormatStringBlockTest, EscapesAsShortlyAsCAllows) {
  const PieceCase& c = GetParam();
  Block block{};
  block.fill('Z');
  std::copy(c.bytes.begin(), c.bytes.end(), block.begin());
  std::array<char, StringBlockTextCapacity> text;
  const std::string formatted(text.data(), FormatStringBlock(3, block, text));

  const std::string start = "\n    // block 3\n    \"";
  EXPECT_EQ(formatted.substr(0, start.size() + c.piece.size()),
            start + c.piece);
  EXPECT_EQ(formatted,
            start +
                ExpectedStringPiece(std::string(
                    reinterpret_cast<const char*>(block.data()), 512)) +
                "\"");
}

INSTANTIATE_TEST_SUITE_P(Pieces, FormatStringBlockTest,
                         ::testing::ValuesIn(PieceCases),
                         [](const ::testing::TestParamInfo<PieceCase>& info) {
                           return info.param.name;
                         });

// Every byte at its longest, under the widest index, fills the room but
// the four spare bytes.
TEST(FormatStringBlockTest, WidestBlockFitsItsRoom) {
  std::array<char, StringBlockTextCapacity> text;
  EXPECT_EQ(FormatStringBlock(-2147483647 - 1, Filled(0xFF), text),
            StringBlockTextCapacity - 4);
}

// Formatted text goes whole into the output or fails it, as a failed write
// does: a file is never put in place with a text cut short.
struct FormattedCase {
  std::size_t length;
  bool written;
};

void PrintTo(const FormattedCase& c, std::ostream* out) {
  *out << c.length << " characters";
}

class WriteFormattedTest : public ::testing::TestWithParam<FormattedCase> {};

TEST_P(WriteFormattedTest, WritesWholeTextOrFailsTheOutput) {
  const FormattedCase& c = GetParam();
  TempDir directory;
  const std::string path = (directory.work() / "out.c").string();
  Outputs outputs;
  OutputFile* output = nullptr;
  ASSERT_FALSE(
      OpenOutput(outputs, path.c_str(), OutputKind::kReplacement, output));
  WriteText(*output, "x");  // the buffer is no longer empty
  const std::string text(c.length, 'y');
  WriteFormatted(*output, "%s", text.c_str());

  const Failure failure = CloseOutputs(outputs);

  if (c.written) {
    EXPECT_FALSE(failure) << failure.reason.data();
    EXPECT_TRUE(FileHolds(path, "x" + text));
  } else {
    ASSERT_TRUE(failure);
    EXPECT_STREQ(failure.action, "write");
    EXPECT_EQ(std::string(failure.reason.data()),
              "a formatted text of " + std::to_string(c.length) +
                  " characters, more than 65535");
    EXPECT_TRUE(std::filesystem::is_empty(directory.work()));
  }
}

INSTANTIATE_TEST_SUITE_P(Lengths, WriteFormattedTest,
                         ::testing::Values(FormattedCase{65535, true},
                                           FormattedCase{65536, false}));

// What a header declares or defines, by list or by family, and names a
// firmware build uses that only C's wider patterns for future use take in.
TEST(ReservedNamesTest, TakesWhatHeadersDefineAndLeavesWhatBuildsUse) {
  for (const char* name :
       {"PRIXPTR", "SCNdLEAST16", "PRIb8", "INT8_C", "INTMAX_C",
        "UINT_FAST64_WIDTH", "INT_WIDTH", "stdc_bit_width_ull",
        "ATOMIC_INT_LOCK_FREE", "FLT_SNAN", "roundevenf"}) {
    EXPECT_TRUE(IsLibraryName(name)) << name;
  }
  for (const char* name :
       {"EEPROM", "PRIMARY", "PRIvate_key", "INTERRUPT_MAX", "INTERFACE_REV_C",
        "INT_LEAST8_C", "INTPTR_C", "UINT8_MIN", "FLT_CTRL", "stdc",
        "isr_table", "memory_map", "SIGNATURE", "total"}) {
    EXPECT_FALSE(IsLibraryName(name)) << name;
  }
}

}  // namespace
}  // namespace pelkaforge::testing
