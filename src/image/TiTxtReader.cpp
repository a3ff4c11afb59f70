#include "image/TiTxtReader.h"

#include <array>
#include <cstdint>
#include <cstdio>

#include "image/TextRecords.h"

namespace pelkaforge {

namespace {

// Blanks are tested one character at a time: string_view's find_first_of
// and find_first_not_of call memchr on the set for each character, which
// made reading TI-TXT three times as slow as Intel HEX.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view WithoutTrailingBlanks(std::string_view line) {
  while (!line.empty() && IsBlank(line.back())) line.remove_suffix(1);
  return line;
}

bool Refuse(Reason& reason, const char* text, std::size_t column = 0) {
  if (column == 0) {
    std::snprintf(reason.data(), reason.size(), "%s", text);
  } else {
    std::snprintf(reason.data(), reason.size(), "column %lu: %s",
                  static_cast<unsigned long>(column), text);
  }
  return false;
}

// A line as TI's tools and srec_cat write it, hex pairs each one blank
// apart, into record with one call to DecodeHex; false for any other line.
bool ReadSpacedPairs(std::string_view line, TextRecord& record) {
  const std::size_t count = (line.size() + 1) / 3;
  if ((line.size() + 1) % 3 != 0 || count > record.data.size()) return false;
  std::array<char, std::size_t{2} * 255> digits;
  for (std::size_t at = 0; at < line.size(); at += 3) {
    if (at + 2 < line.size() && line[at + 2] != ' ') return false;
    digits[at / 3 * 2] = line[at];
    digits[at / 3 * 2 + 1] = line[at + 1];
  }
  if (DecodeHex({digits.data(), 2 * count}, record.data.data()) != 0) {
    return false;
  }
  record.size = count;
  return true;
}

// A data line's bytes, hex pairs separated by blanks, into record: as they
// are written, at once, else pair by pair for the reason it is refused.
bool ReadPairs(std::string_view line, TextRecord& record, Reason& reason) {
  if (ReadSpacedPairs(line, record)) return true;
  record.size = 0;
  for (std::size_t at = 0; at < line.size();) {
    if (IsBlank(line[at])) {
      ++at;
      continue;
    }
    std::size_t end = at + 1;
    while (end < line.size() && !IsBlank(line[end])) ++end;
    const std::string_view digits(line.data() + at, end - at);
    // A pair, as nearly every token is, is checked as it is decoded.
    std::uint8_t byte = 0;
    const std::size_t stray =
        digits.size() == 2 ? DecodeHex(digits, &byte) : FindNonHexDigit(digits);
    if (stray != 0) return Refuse(reason, "not a hex digit", at + stray);
    if (digits.size() != 2) {
      std::snprintf(reason.data(), reason.size(),
                    "column %lu: a byte of %lu digit%s, not 2",
                    static_cast<unsigned long>(at + 1),
                    static_cast<unsigned long>(digits.size()),
                    digits.size() == 1 ? "" : "s");
      return false;
    }
    if (record.size == record.data.size()) {
      return Refuse(reason, "more than 255 bytes in one line");
    }
    record.data[record.size++] = byte;
    at = end;
  }
  return true;
}

bool InterpretTiTxt(std::string_view line, RecordContext& context,
                    TextRecord& record, RecordMeaning& meaning,
                    Reason& reason) {
  line = WithoutTrailingBlanks(line);
  if (line.empty()) return true;
  if (context.ended) return Refuse(reason, "text after the q that ends it");
  if (line == "q" || line == "Q") {
    meaning.kind = RecordMeaning::Kind::kEnd;
    return true;
  }
  if (line.front() == '@') {
    if (!IsTiTxtAddress(line)) {
      return Refuse(reason, "an address of 1 to 8 hex digits after '@'", 2);
    }
    context.next_address = 0;
    for (const char c : std::string_view(line.data() + 1, line.size() - 1)) {
      std::uint8_t value = 0;
      const char pair[2] = {'0', c};
      DecodeHex(std::string_view(pair, 2), &value);
      context.next_address = context.next_address << 4 | value;
    }
    context.addressed = true;
    return true;
  }
  if (!ReadPairs(line, record, reason)) return false;
  if (!context.addressed) return Refuse(reason, "data before any @ address");
  meaning = {RecordMeaning::Kind::kData, context.next_address};
  context.next_address += record.size;
  return true;
}

}  // namespace

bool IsTiTxtAddress(std::string_view line) {
  line = WithoutTrailingBlanks(line);
  return line.size() >= 2 && line.size() <= 9 && line.front() == '@' &&
         FindNonHexDigit(std::string_view(line.data() + 1, line.size() - 1)) ==
             0;
}

Failure ReadTiTxt(const ImageFile& file, const AddressWindow& window,
                  AddressImage& image) {
  return ReadTextImage(file, {InterpretTiTxt, "no q at its end"}, window,
                       image);
}

}  // namespace pelkaforge
