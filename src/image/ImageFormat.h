#ifndef PELKAFORGE_IMAGE_IMAGEFORMAT_H_
#define PELKAFORGE_IMAGE_IMAGEFORMAT_H_

#include <cstdio>
#include <optional>

#include "platform/Failure.h"

namespace pelkaforge {

// How an image file is read: raw bytes, or one of the formats a firmware
// build writes, which place their bytes at addresses.
enum class ImageFormat { kBin, kIntelHex, kSRecord, kElf, kTiTxt, kUf2 };

// The format --format names (bin, ihex, srec, elf, titxt, uf2), if any.
std::optional<ImageFormat> FormatNamed(const char* name);

// The format a file's extension stands for, whatever its case: Intel HEX for
// .hex .ihx .ihex, S-record for .srec .s19 .s28 .s37 .mot .sx, ELF for .elf
// .axf, and for the .out .abs .cof that ELF and COFF files both use (the
// content tells them apart), TI-TXT for .txt, UF2 for .uf2, raw bytes for
// any other.
ImageFormat FormatOfPath(const char* path);

// The format's name for people ("Intel HEX") and for --format ("ihex").
const char* FormatTitle(ImageFormat format);
const char* FormatOption(ImageFormat format);

// Every name --format takes, "bin, ihex, ...", for a message.
const char* FormatOptions();

// What a file's first bytes say it is, as far as they tell: an ELF, COFF or
// UF2 file by its magic numbers, an Intel HEX, S-record or TI-TXT file by
// its first line that is not empty, a micro:bit Universal Hex by the record
// after it.
enum class Content {
  kUnknown,
  kElf,
  kTiCoff,
  kMicrochipCoff,
  kUf2,
  kIntelHex,
  kUniversalHex,
  kSRecord,
  kTiTxt,
};

// The format that reads such content; none for COFF, which is not read, or
// for unknown content.
std::optional<ImageFormat> FormatOf(Content content);

// The refusal of the file at path when its content is of a format that is
// not read (COFF, Universal Hex), with what to convert instead; none for any
// other content.
Failure UnreadFormatRefusal(Content content, const char* path);

// Into content, what the file's first bytes say: through the stream image,
// open on path, which it leaves at the start again; or opening path and
// closing it again.
Failure SniffContent(std::FILE* image, const char* path, Content& content);
Failure SniffContent(const char* path, Content& content);

}  // namespace pelkaforge

#endif  // PELKAFORGE_IMAGE_IMAGEFORMAT_H_
