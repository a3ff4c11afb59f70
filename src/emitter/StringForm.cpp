#include "emitter/StringForm.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

namespace pelkaforge {

namespace {

// MSVC stops a string literal at 65,535 bytes, its NUL included, whatever
// its pieces.
constexpr std::int64_t MsvcLongestString = 65535;

// A byte's text in the literal, stored as one 4-byte word of which length
// characters count.
struct Escape {
  std::array<char, 4> text;
  std::uint32_t length;
};

// What the text of a byte depends on besides the byte: whether the next
// byte is an octal digit, which would lengthen a short octal escape, a bit
// of the table's index above the byte's 8. (A '?' after a '?', which would
// begin a trigraph, is rare enough to be tested for on its own.)
constexpr std::size_t BeforeOctalDigit = 1U << 8;

constexpr bool IsOctalDigit(std::uint8_t byte) {
  return byte >= '0' && byte <= '7';
}

constexpr Escape EscapeOf(std::size_t index) {
  const auto byte = static_cast<std::uint8_t>(index & 0xFF);
  constexpr std::string_view Named = "abtnvfr";  // 0x07 to 0x0D
  if (byte >= 0x07 && byte <= 0x0D) return {{'\\', Named[byte - 0x07]}, 2};
  if (byte == '"' || byte == '\\') {
    return {{'\\', static_cast<char>(byte)}, 2};
  }
  // Raw 0x00 and 0x80 to 0xFF draw warnings; the other control characters
  // are escaped too, so that the file stays printable.
  if (byte >= 0x20 && byte <= 0x7E) return {{static_cast<char>(byte)}, 1};
  // An octal escape takes up to three digits: before another digit, it
  // must have all three.
  const std::uint32_t digits = (index & BeforeOctalDigit) != 0 ? 3
                               : byte >= 0100                  ? 3
                               : byte >= 010                   ? 2
                                                               : 1;
  Escape escape{{'\\'}, digits + 1};
  for (std::uint32_t i = 0; i < digits; ++i) {
    escape.text[digits - i] = static_cast<char>('0' + ((byte >> (3 * i)) & 7));
  }
  return escape;
}

// Every byte, before an octal digit and before anything else.
using EscapeTable = std::array<Escape, 2 * BeforeOctalDigit>;

constexpr EscapeTable MakeEscapes() {
  EscapeTable escapes{};
  for (std::size_t index = 0; index < escapes.size(); ++index) {
    escapes[index] = EscapeOf(index);
  }
  return escapes;
}

constexpr EscapeTable Escapes = MakeEscapes();

// The bit each byte sets in the index of the byte before it.
constexpr std::array<std::uint16_t, 256> MakeContexts() {
  std::array<std::uint16_t, 256> contexts{};
  for (std::size_t next = 0; next < contexts.size(); ++next) {
    contexts[next] =
        IsOctalDigit(static_cast<std::uint8_t>(next)) ? BeforeOctalDigit : 0;
  }
  return contexts;
}

constexpr std::array<std::uint16_t, 256> Contexts = MakeContexts();

char* PutEscape(char* out, std::uint8_t byte, std::uint8_t next,
                std::uint8_t previous) {
  if (byte == '?' && previous == '?') [[unlikely]] {
    *out++ = '\\';
    *out++ = '?';
    return out;
  }
  const Escape& escape = Escapes[byte | Contexts[next]];
  std::memcpy(out, escape.text.data(), escape.text.size());
  return out + escape.length;
}

}  // namespace

void WriteStringArrayHead(OutputFile& output, const ImageNames& names,
                          std::string_view attributes, std::int64_t length) {
  const char* const name = names.array.data();
  WriteFormatted(output,
                 "// The image as one string literal of exactly %lld bytes, "
                 "without the\n"
                 "// terminating NUL: valid C, and not C++.\n"
                 "#ifdef __cplusplus\n"
                 "#error \"%s: an array initialised by a string of exactly "
                 "its length is C alone: compile this file as C\"\n"
                 "#endif\n",
                 static_cast<long long>(length), name);
  if (length >= MsvcLongestString) {
    WriteFormatted(output,
                   "#if defined(_MSC_VER) && !defined(__clang__)\n"
                   "#error \"%s: MSVC takes string literals of at most 65,535 "
                   "bytes: convert this image with --form list\"\n"
                   "#endif\n",
                   name);
  }
  // Each warning is silenced only where the compiler knows it, so that no
  // pragma is an unknown one.
  WriteText(output,
            "#if defined(__SDCC)\n"
            "#pragma disable_warning 147\n"
            "#endif\n"
            "#if defined(__GNUC__)\n"
            "#pragma GCC diagnostic ignored \"-Woverlength-strings\"\n"
            "#pragma GCC diagnostic ignored \"-Wc++-compat\"\n"
            "#if !defined(__clang__) && __GNUC__ >= 15\n"
            "#pragma GCC diagnostic ignored "
            "\"-Wunterminated-string-initialization\"\n"
            "#endif\n"
            "#endif\n"
            "#if defined(__has_warning)\n"
            "#if __has_warning(\"-Wunterminated-string-initialization\")\n"
            "#pragma clang diagnostic ignored "
            "\"-Wunterminated-string-initialization\"\n"
            "#endif\n"
            "#endif\n"
            "\n\n  ");
  if (!attributes.empty()) {
    WriteText(output, attributes);
    WriteText(output, " ");
  }
  WriteFormatted(output, "const tUBYTE %s[%lld] =", name,
                 static_cast<long long>(length));
}

std::size_t FormatStringBlock(std::int32_t index, const Block& block,
                              std::span<char, StringBlockTextCapacity> text) {
  constexpr std::string_view Comment = "\n    // block ";
  constexpr std::string_view Opening = "\n    \"";
  char* out = std::copy(Comment.begin(), Comment.end(), text.data());
  out = std::to_chars(out, text.data() + text.size(), index).ptr;
  out = std::copy(Opening.begin(), Opening.end(), out);
  // The literal's closing quote follows the last byte: no digit.
  std::uint8_t previous = 0;
  for (std::size_t i = 0; i + 1 < block.size(); ++i) {
    out = PutEscape(out, block[i], block[i + 1], previous);
    previous = block[i];
  }
  out = PutEscape(out, block.back(), 0, previous);
  *out++ = '"';
  return static_cast<std::size_t>(out - text.data());
}

void WriteStringBlock(OutputFile& output, std::int32_t index,
                      const Block& block) {
  const std::span<char, StringBlockTextCapacity> text(
      ReserveText(output, StringBlockTextCapacity), StringBlockTextCapacity);
  CommitText(output, FormatStringBlock(index, block, text));
}

void WriteStringArrayEnd(OutputFile& output) { WriteText(output, ";\n"); }

}  // namespace pelkaforge
