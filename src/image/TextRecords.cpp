#include "image/TextRecords.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace pelkaforge {

namespace {

// Each character's value as a hex digit, or 0xFF for any other.
constexpr std::array<std::uint8_t, 256> HexValues = [] {
  std::array<std::uint8_t, 256> values{};
  values.fill(0xFF);
  for (int digit = 0; digit < 10; ++digit) values['0' + digit] = digit;
  for (int letter = 0; letter < 6; ++letter) {
    values['a' + letter] = 10 + letter;
    values['A' + letter] = 10 + letter;
  }
  return values;
}();

std::uint8_t HexValue(char c) {
  return HexValues[static_cast<unsigned char>(c)];
}

// Lines of a file, read in large pieces. Longer lines than the buffer holds
// are handed out in parts; no record is near that long, so the first part
// is refused.
constexpr std::size_t LineBufferSize = std::size_t{64} * 1024;

struct LineReader {
  std::FILE* file = nullptr;
  std::array<char, LineBufferSize> buffer;
  std::size_t start = 0;  // of the unread text in buffer
  std::size_t end = 0;
  bool at_end = false;  // the file has been read to its end
  int error = 0;        // errno of a failed read, which ends the lines
};

// A line's refusal, or the file's when number is 0.
Failure Refuse(const char* path, long number, const char* reason) {
  if (number == 0) return Refusal(path, "%s", reason);
  return Refusal(path, "line %ld: %s", number, reason);
}

// Refills the buffer behind the unread text; false when nothing was added.
bool Refill(LineReader& reader) {
  if (reader.at_end) return false;
  const std::size_t left = reader.end - reader.start;
  std::memmove(reader.buffer.data(), reader.buffer.data() + reader.start, left);
  reader.start = 0;
  reader.end = left;
  const std::size_t got = std::fread(reader.buffer.data() + left, 1,
                                     reader.buffer.size() - left, reader.file);
  if (got < reader.buffer.size() - left) {
    if (std::ferror(reader.file) != 0) reader.error = errno;
    reader.at_end = true;
  }
  reader.end += got;
  return got > 0;
}

// The next line without its line end (LF, or CR LF); false after the last.
bool NextLine(LineReader& reader, std::string_view& line) {
  for (;;) {
    const char* begin = reader.buffer.data() + reader.start;
    const std::size_t length = reader.end - reader.start;
    const char* newline =
        static_cast<const char*>(std::memchr(begin, '\n', length));
    std::size_t taken = 0;
    if (newline != nullptr) {
      taken = static_cast<std::size_t>(newline - begin);
      reader.start += taken + 1;
    } else if (length == reader.buffer.size() ||
               (reader.at_end && length > 0)) {
      taken = length;  // a last line without a line end, or a huge one
      reader.start += taken;
    } else if (Refill(reader)) {
      continue;
    } else {
      return false;
    }
    line = std::string_view(begin, taken);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return true;
  }
}

// One reading of the file; ended tells whether its end was read.
Failure ReadLines(const ImageFile& file, RecordInterpreter interpret,
                  AddressReading& reading, bool& ended) {
  LineReader reader;
  reader.file = file.file;
  RecordContext context;
  TextRecord record;
  Reason reason{};
  long number = 0;
  std::string_view line;
  while (NextLine(reader, line)) {
    ++number;
    // After the end, blanks and an end of file as MS-DOS wrote it, Ctrl-Z,
    // are passed over; what else, the format says.
    if (line.empty() || (context.ended && line.find_first_not_of(" \t\x1a") ==
                                              std::string_view::npos)) {
      continue;
    }
    RecordMeaning meaning;
    if (!interpret(line, context, record, meaning, reason)) {
      return Refuse(file.path, number, reason.data());
    }
    if (meaning.kind == RecordMeaning::Kind::kEnd) context.ended = true;
    if (meaning.kind != RecordMeaning::Kind::kData || record.size == 0) {
      continue;
    }
    if (meaning.address + record.size - 1 > MaxAddress) {
      return Refuse(file.path, number, "data beyond 32-bit addresses");
    }
    Placement placement;
    std::uint64_t taken = 0;
    switch (
        PlaceData(reading, meaning.address, record.size, placement, taken)) {
      case Placed::kNothing:
        break;
      case Placed::kPlaced:
        std::memcpy(placement.place, record.data.data() + placement.skip,
                    placement.size);
        break;
      case Placed::kTaken:
        std::snprintf(reason.data(), reason.size(),
                      "data for 0x%08llX, which an earlier line gave",
                      static_cast<unsigned long long>(taken));
        return Refuse(file.path, number, reason.data());
      case Placed::kChanged:
        return Refuse(file.path, 0, "it changed while it was read");
    }
  }
  if (reader.error != 0) return SystemFailure("read", file.path, reader.error);
  ended = context.ended;
  return {};
}

}  // namespace

std::size_t FindNonHexDigit(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (HexValue(text[i]) > 0x0F) return i + 1;
  }
  return 0;
}

std::size_t DecodeHex(std::string_view digits, std::uint8_t* out) {
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
    const std::uint8_t high = HexValue(digits[i]);
    const std::uint8_t low = HexValue(digits[i + 1]);
    if ((high | low) > 0x0F) return high > 0x0F ? i + 1 : i + 2;
    *out++ = static_cast<std::uint8_t>(high << 4 | low);
  }
  return 0;
}

bool DecodeRecord(std::string_view digits, std::size_t first_column,
                  std::size_t around, std::uint8_t* bytes, std::size_t& count,
                  Reason& reason) {
  // The count first, to know the record's length; then the whole record
  // decoded and checked in one go.
  std::uint8_t counted = 0;
  if (digits.size() >= 2)
    DecodeHex(std::string_view(digits.data(), 2), &counted);
  count = counted;
  const std::size_t expected = 2 * (count + around);
  const std::size_t column = digits.size() == expected
                                 ? DecodeHex(digits, bytes)
                                 : FindNonHexDigit(digits);
  if (column != 0) {
    std::snprintf(reason.data(), reason.size(), "column %lu: not a hex digit",
                  static_cast<unsigned long>(column + first_column - 1));
    return false;
  }
  if (digits.size() != expected) {
    std::snprintf(reason.data(), reason.size(), "%s than its byte count",
                  digits.size() < expected ? "shorter" : "longer");
    return false;
  }
  return true;
}

bool RefuseRecordAfterEnd(Reason& reason) {
  std::snprintf(reason.data(), reason.size(),
                "a record after the end record (two files joined?)");
  return false;
}

Failure ReadTextImage(const ImageFile& file, const TextFormat& format,
                      const AddressWindow& window, AddressImage& image) {
  AddressReading reading;
  reading.window = window;
  bool ended = false;
  if (Failure failure = ReadLines(file, format.interpret, reading, ended)) {
    return failure;
  }
  if (!ended) return Refuse(file.path, 0, format.missing_end);
  if (Failure failure = AllocateAddressImage(file.path, reading, image)) {
    return failure;
  }
  if (Failure failure = Rewind(file)) return failure;
  reading.image = &image;
  return ReadLines(file, format.interpret, reading, ended);
}

}  // namespace pelkaforge
