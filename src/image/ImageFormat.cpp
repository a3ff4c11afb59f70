#include "image/ImageFormat.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string_view>

#include "image/IntelHexReader.h"
#include "image/SRecordReader.h"
#include "image/TiTxtReader.h"
#include "image/Uf2Reader.h"

namespace pelkaforge {

namespace {

struct FormatNames {
  ImageFormat format;
  const char* option;
  const char* title;
};

constexpr FormatNames Names[] = {
    {ImageFormat::kBin, "bin", "raw bytes"},
    {ImageFormat::kIntelHex, "ihex", "Intel HEX"},
    {ImageFormat::kSRecord, "srec", "S-record"},
    {ImageFormat::kElf, "elf", "ELF"},
    {ImageFormat::kTiTxt, "titxt", "TI-TXT"},
    {ImageFormat::kUf2, "uf2", "UF2"},
};

struct Extension {
  std::string_view text;  // lower case, with its dot
  // cppcheck-suppress unusedStructMember ; read through find_if's result
  ImageFormat format;
};

constexpr Extension Extensions[] = {
    {".hex", ImageFormat::kIntelHex},  {".ihx", ImageFormat::kIntelHex},
    {".ihex", ImageFormat::kIntelHex}, {".srec", ImageFormat::kSRecord},
    {".s19", ImageFormat::kSRecord},   {".s28", ImageFormat::kSRecord},
    {".s37", ImageFormat::kSRecord},   {".mot", ImageFormat::kSRecord},
    {".sx", ImageFormat::kSRecord},    {".elf", ImageFormat::kElf},
    {".axf", ImageFormat::kElf},       {".out", ImageFormat::kElf},
    {".abs", ImageFormat::kElf},       {".cof", ImageFormat::kElf},
    {".txt", ImageFormat::kTiTxt},     {".uf2", ImageFormat::kUf2},
};

bool EndsWithIgnoringCase(std::string_view text, std::string_view end) {
  return text.size() >= end.size() &&
         std::equal(end.begin(), end.end(), text.end() - end.size(),
                    [](char lower, char c) {
                      return lower ==
                             std::tolower(static_cast<unsigned char>(c));
                    });
}

const FormatNames& NamesOf(ImageFormat format) {
  return *std::ranges::find(Names, format, &FormatNames::format);
}

// "bin, ihex, ...": what --format takes, for a message.
constexpr auto OptionList = [] {
  std::array<char, 64> list{};
  std::size_t at = 0;
  for (const FormatNames& names : Names) {
    if (at != 0) {
      list[at++] = ',';
      list[at++] = ' ';
    }
    for (const char* c = names.option; *c != '\0'; ++c) list[at++] = *c;
  }
  return list;
}();

std::uint32_t Field16(std::string_view bytes, std::size_t offset) {
  return static_cast<unsigned char>(bytes[offset]) |
         static_cast<unsigned>(static_cast<unsigned char>(bytes[offset + 1]))
             << 8;
}

// COFF has one magic number a processor family, so its header's other
// fields must agree too: a raw image may well begin with any two bytes.
Content CoffContent(std::string_view bytes) {
  if (bytes.size() < 22) return Content::kUnknown;
  const std::uint32_t magic = Field16(bytes, 0);
  const std::uint32_t optional_header = Field16(bytes, 16);
  // TI's: its version, an optional header of 28 bytes or none, and a
  // target of TI's own (0x97 TMS470 to 0xA0 MSP430, C2000 0x9D).
  if ((magic == 0x00C1 || magic == 0x00C2) &&
      (optional_header == 0 || optional_header == 28) &&
      Field16(bytes, 20) >= 0x0090 && Field16(bytes, 20) <= 0x00AF) {
    return Content::kTiCoff;
  }
  // Microchip's, for PIC18 (MPLAB C18, HI-TECH): its optional header is 18
  // bytes (16 in its first version).
  if ((magic == 0x1240 || magic == 0x1234) &&
      (optional_header == 18 || optional_header == 16)) {
    return Content::kMicrochipCoff;
  }
  return Content::kUnknown;
}

// What the start of a file is; cut says the file goes on past bytes.
Content ContentOf(std::string_view bytes, bool cut) {
  // The ELF identification: magic, a known class, byte order and version.
  if (bytes.size() >= 7 &&
      bytes.starts_with("\x7f"
                        "ELF") &&
      (bytes[4] == 1 || bytes[4] == 2) && (bytes[5] == 1 || bytes[5] == 2) &&
      bytes[6] == 1) {
    return Content::kElf;
  }
  if (IsUf2Block(bytes)) return Content::kUf2;
  if (const Content coff = CoffContent(bytes); coff != Content::kUnknown) {
    return coff;
  }
  // The first line that is not empty, whole (ended by its line break, or
  // by the end of the file), and a valid record: as the readers pass over
  // empty lines.
  std::string_view rest = bytes;
  while (!rest.empty() && (rest.front() == '\n' || rest.front() == '\r')) {
    rest.remove_prefix(1);
  }
  std::size_t end = rest.find('\n');
  if (end == std::string_view::npos) {
    if (cut) return Content::kUnknown;  // longer than any record
    end = rest.size();
  }
  std::string_view line(rest.data(), end);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.empty()) return Content::kUnknown;
  TextRecord record;
  Reason refusal{};
  if (ParseIntelHexRecord(line, record, refusal)) {
    // A Universal Hex's record of type 0A opens the first board's block,
    // right after its address record. (No substr: its exception would
    // bring in the C++ library.)
    std::string_view next = rest;
    next.remove_prefix(std::min(end + 1, rest.size()));
    const bool block_start = next.size() >= 9 && next.front() == ':' &&
                             next[7] == '0' && next[8] == 'A';
    return block_start ? Content::kUniversalHex : Content::kIntelHex;
  }
  if (ParseSRecord(line, record, refusal)) return Content::kSRecord;
  if (IsTiTxtAddress(line)) return Content::kTiTxt;
  return Content::kUnknown;
}

}  // namespace

std::optional<ImageFormat> FormatOf(Content content) {
  switch (content) {
    case Content::kElf:
      return ImageFormat::kElf;
    case Content::kUf2:
      return ImageFormat::kUf2;
    case Content::kIntelHex:
      return ImageFormat::kIntelHex;
    case Content::kSRecord:
      return ImageFormat::kSRecord;
    case Content::kTiTxt:
      return ImageFormat::kTiTxt;
    default:
      return std::nullopt;
  }
}

Failure UnreadFormatRefusal(Content content, const char* path) {
  switch (content) {
    case Content::kTiCoff:
      return Refusal(path,
                     "it is TI COFF, which pelkaforge-image does not read: "
                     "write Intel HEX of it with TI's hex utility (hex2000 "
                     "--intel -o %s.hex %s, or hex430 for an MSP430) and "
                     "convert that",
                     path, path);
    case Content::kMicrochipCoff:
      return Refusal(path,
                     "it is Microchip COFF, which pelkaforge-image does not "
                     "read: convert the Intel HEX file MPLAB writes beside "
                     "it, or write one with mp2hex %s",
                     path);
    case Content::kUniversalHex:
      return Refusal(path,
                     "it is a micro:bit Universal Hex, an image for each "
                     "board, which pelkaforge-image does not read: convert "
                     "the Intel HEX file of the one board, V1 or V2, that "
                     "the micro:bit's editors also write");
    default:
      return {};
  }
}

std::optional<ImageFormat> FormatNamed(const char* name) {
  for (const FormatNames& names : Names) {
    if (std::strcmp(names.option, name) == 0) return names.format;
  }
  return std::nullopt;
}

ImageFormat FormatOfPath(const char* path) {
  const auto* found =
      std::find_if(std::begin(Extensions), std::end(Extensions),
                   [path](const Extension& extension) {
                     return EndsWithIgnoringCase(path, extension.text);
                   });
  return found != std::end(Extensions) ? found->format : ImageFormat::kBin;
}

const char* FormatTitle(ImageFormat format) { return NamesOf(format).title; }

const char* FormatOption(ImageFormat format) { return NamesOf(format).option; }

const char* FormatOptions() { return OptionList.data(); }

Failure SniffContent(std::FILE* image, const char* path, Content& content) {
  // A UF2 block, or the longest record, an Intel HEX one with 255 bytes of
  // data, and its line end.
  char start[2 * (255 + 5) + 3];
  static_assert(sizeof start >= Uf2BlockSize);
  const std::size_t got = std::fread(start, 1, sizeof start, image);
  if ((got < sizeof start && std::ferror(image) != 0) ||
      std::fseek(image, 0, SEEK_SET) != 0) {
    return SystemFailure("read", path, errno);
  }
  content = ContentOf(std::string_view(start, got), got == sizeof start);
  return {};
}

Failure SniffContent(const char* path, Content& content) {
  std::FILE* image = std::fopen(path, "rb");
  if (image == nullptr) return SystemFailure("open", path, errno);
  const Failure failure = SniffContent(image, path, content);
  std::fclose(image);  // Only read from: its close cannot lose data.
  return failure;
}

}  // namespace pelkaforge
