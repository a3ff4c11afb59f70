#ifndef PELKAFORGE_EMITTER_STRINGFORM_H_
#define PELKAFORGE_EMITTER_STRINGFORM_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "emitter/ImageNames.h"
#include "emitter/OutputFile.h"
#include "image/Block.h"

// The string form: the array initialised by one string literal of exactly
// its length, one piece a block, which GCC and Clang compile many times
// faster than a list of elements. It is C alone (C++ wants room for the
// terminating NUL), and the file says so, and what else stops it, itself.
namespace pelkaforge {

// Room for a block's text: a line break, its comment line with the widest
// index, four spaces, the quotes around 512 escapes of at most four
// characters, and four spare bytes that let each escape be stored as one
// 4-byte word.
constexpr std::size_t StringBlockTextCapacity =
    1 + 25 + 4 + 2 + BlockSize * 4 + 4;

// The guards against the compilers the form cannot serve and the warnings
// it would draw, a blank line, and the array's declaration with its exact
// length, up to its '='. Attributes, when not empty, stand before its type.
void WriteStringArrayHead(OutputFile& output, const ImageNames& names,
                          std::string_view attributes, std::int64_t length);

// Writes into text the block's piece of the literal, on a line of its own
// after its comment line, "\n    // block N\n    \"...\"", and returns its
// length. Bytes are written as themselves where C allows it and as the
// shortest escape otherwise; the text never holds two '?' in a row, which
// would begin a trigraph.
std::size_t FormatStringBlock(std::int32_t index, const Block& block,
                              std::span<char, StringBlockTextCapacity> text);

void WriteStringBlock(OutputFile& output, std::int32_t index,
                      const Block& block);

// Ends the declaration that the blocks' pieces initialise.
void WriteStringArrayEnd(OutputFile& output);

}  // namespace pelkaforge

#endif  // PELKAFORGE_EMITTER_STRINGFORM_H_
