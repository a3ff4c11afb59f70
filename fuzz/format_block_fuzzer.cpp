// Block formatting, in the list and string forms, against the plainest
// possible formatters: the first four input bytes give the block's number,
// the rest its bytes (zeros after the input ends). Any difference aborts.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "emitter/SourceEmitter.h"
#include "emitter/StringForm.h"
#include "support/ExpectedSource.h"

namespace {

// The list form the plainest way: a "    // block N" line, then each byte as "0x%02x, " (7 becomes
// "0x07, "), four spaces before every sixteenth element and a line break after it.
std::string ReferenceText(std::int32_t index, const pelkaforge::Block& block) {
  std::string text = "    // block " + std::to_string(index) + "\n";
  // Each element is six characters plus the terminating zero, so eight bytes hold it.
  char element[8];
  for (std::size_t i = 0; i < block.size(); ++i) {
    if (i % 16 == 0) text += "    ";
    std::snprintf(element, sizeof element, "0x%02x, ", block[i]);
    text += element;
    if (i % 16 == 15) text += "\n";
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::int32_t index = 0;
  // An input shorter than four bytes keeps block number 0 and gives all its bytes to the block;
  // longer ones give their first four to the number in host byte order.
  if (size >= sizeof index) {
    std::memcpy(&index, data, sizeof index);
    data += sizeof index;
    size -= sizeof index;
  }
  pelkaforge::Block block{};
  // Bytes beyond the input stay zero from the value-initialised block; input past the block's size
  // is ignored.
  std::memcpy(block.data(), data, size < block.size() ? size : block.size());

  std::array<char, pelkaforge::BlockTextCapacity> text;
  const std::size_t length = pelkaforge::FormatBlock(index, block, text);
  if (std::string_view(text.data(), length) != ReferenceText(index, block)) {
    std::abort();
  }

  std::array<char, pelkaforge::StringBlockTextCapacity> piece;
  // Unlike the list form, the string form's piece begins with a line break, and its escaped bytes
  // sit inside one pair of quotes.
  const std::string reference =
      "\n    // block " + std::to_string(index) + "\n    \"" +
      pelkaforge::testing::ExpectedStringPiece(std::string(
          reinterpret_cast<const char*>(block.data()), block.size())) +
      "\"";
  if (std::string_view(piece.data(), pelkaforge::FormatStringBlock(
                                         index, block, piece)) != reference) {
    std::abort();
  }
  return 0;
}
