#ifndef PELKAFORGE_IMAGE_IMAGE_H_
#define PELKAFORGE_IMAGE_IMAGE_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "image/AddressImage.h"
#include "image/Block.h"
#include "image/ImageFormat.h"
#include "image/ImageReader.h"
#include "platform/Failure.h"
#include "platform/Platform.h"

// The image a run converts, whatever its file's format: its blocks, their
// count and, for a file read by address, where it starts. The file is
// opened once and only read.
namespace pelkaforge {

// What to open, and how.
struct ImageRequest {
  const char* path = nullptr;
  ImageFormat format = ImageFormat::kBin;
  // Raw bytes were asked for: a file that looks like another format is
  // taken as raw bytes all the same.
  bool format_given = false;
  // 64 hex digits of either case, the SHA-256 the file must have; or null.
  const char* expected_sha256 = nullptr;
  AddressWindow window;                     // read by address: the data kept
  std::optional<std::uint32_t> uf2_family;  // UF2: the family read
};

struct Image {
  std::FILE* file = nullptr;  // open from start to end of the run
  const char* path = nullptr;
  FileFacts facts;               // as the image was before it was opened
  AddressImage held;             // read by address: all its blocks, in memory
  std::size_t next = 0;          // offset of the next held block
  std::int32_t block_count = 0;  // whole blocks, the last one completed
  std::optional<std::uint32_t> address;  // where its file placed it
  // Raw bytes that end in a partial block, which is completed as it is
  // read: Pelkaforge's padding warning applies.
  bool padded = false;
  int read_error = 0;  // errno of the read that failed, once one has
  InputBuffer buffer;
};

// Opens the image for the build step: a regular, non-empty file, pinned by
// its SHA-256 if asked, read as its format asks. Raw bytes are read a block
// at a time; any other format is read by address, whole, into one
// allocation, its gaps and last block filled with PadByte. A file that
// looks like another format than it is read as is refused unless raw bytes
// were asked for, and so is COFF, which is not read.
Failure OpenImageFile(const ImageRequest& request, Image& image);

// The next block of the image, or its end, or a failed read (its errno in
// image.read_error).
BlockRead NextBlock(Image& image, Block& block);

// Closes the image's file and frees what it holds.
void CloseImage(Image& image);

}  // namespace pelkaforge

#endif  // PELKAFORGE_IMAGE_IMAGE_H_
