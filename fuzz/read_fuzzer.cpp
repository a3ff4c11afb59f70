// The readers of files by address, Intel HEX, S-record, TI-TXT, UF2 and
// ELF, on
// arbitrary files: each must either read the file to an image of whole
// blocks or refuse it with a reason, and either way leave the stream it
// was given open and at most the image allocated. The input's first byte
// picks the reader; the rest is the file.
#include <stdlib.h>  // mkdtemp

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "image/AddressImage.h"
#include "image/ElfReader.h"
#include "image/IntelHexReader.h"
#include "image/SRecordReader.h"
#include "image/TiTxtReader.h"
#include "image/Uf2Reader.h"

namespace {

std::string path;

void RemoveFile() { std::remove(path.c_str()); }

pelkaforge::Failure Read(std::uint8_t reader, const pelkaforge::ImageFile& file,
                         pelkaforge::AddressImage& image) {
  switch (reader % 5) {
    case 0:
      return pelkaforge::ReadIntelHex(file, {}, image);
    case 1:
      return pelkaforge::ReadSRecords(file, {}, image);
    case 2:
      return pelkaforge::ReadTiTxt(file, {}, image);
    case 3:
      return pelkaforge::ReadUf2(file, std::nullopt, {}, image);
    default:
      return pelkaforge::ReadElf(file, {}, image);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  char directory[] = "/tmp/pelkaforge-fuzz-XXXXXX";
  if (mkdtemp(directory) == nullptr) std::abort();
  path = std::string(directory) + "/image";
  std::atexit(RemoveFile);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size == 0) return -1;
  std::FILE* file = std::fopen(path.c_str(), "w+b");
  if (file == nullptr || std::fwrite(data + 1, 1, size - 1, file) != size - 1 ||
      std::fflush(file) != 0 || std::fseek(file, 0, SEEK_SET) != 0) {
    std::abort();
  }
  pelkaforge::AddressImage image;
  const pelkaforge::Failure failure =
      Read(data[0], {file, path.c_str(), size - 1}, image);
  if (failure) {
    // A refusal says what, of which file, in one line of its own words.
    if (failure.path != path || failure.reason[0] == '\0' ||
        std::string(failure.reason.data()).find('\n') != std::string::npos) {
      std::abort();
    }
  } else if (image.bytes == nullptr || image.size == 0 ||
             image.size % 512 != 0 ||
             image.size > pelkaforge::MaxAddressSpan + 512 ||
             image.address + std::uint64_t{image.size} - 1 >
                 pelkaforge::MaxAddress + std::uint64_t{512}) {
    std::abort();
  }
  // The reader leaves the stream to its caller, and the leak checker sees
  // whatever else it leaves allocated.
  pelkaforge::FreeAddressImage(image);
  if (std::fclose(file) != 0) std::abort();
  return 0;
}
