#include "image/Image.h"

#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "image/ElfReader.h"
#include "image/IntelHexReader.h"
#include "image/SRecordReader.h"
#include "image/Sha256.h"
#include "image/TiTxtReader.h"
#include "image/Uf2Reader.h"

namespace pelkaforge {

namespace {

// Stops unless the file is the one the build pinned: its SHA-256, as
// sha256sum prints it, is expected (of either case). Reads the whole file
// through its stream and sets it back at its start.
Failure CheckPin(const Image& image, const char* expected) {
  Sha256State state;
  Block piece;
  std::size_t got = 0;
  while ((got = std::fread(piece.data(), 1, piece.size(), image.file)) > 0) {
    Sha256Update(state, piece.data(), got);
  }
  if (std::ferror(image.file) != 0 ||
      std::fseek(image.file, 0, SEEK_SET) != 0) {
    return SystemFailure("read", image.path, errno);
  }
  const Sha256Text text = Sha256TextOf(Sha256Finish(state));
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(expected[i])) != text[i]) {
      return Refusal(image.path, "its SHA-256 is %s, not the %s expected",
                     text.data(), expected);
    }
  }
  return {};
}

// Reads the file by address into the image.
Failure ReadHeld(const ImageRequest& request, Image& image) {
  const ImageFile file{image.file, image.path,
                       static_cast<std::uint64_t>(image.facts.size)};
  switch (request.format) {
    case ImageFormat::kIntelHex:
      return ReadIntelHex(file, request.window, image.held);
    case ImageFormat::kSRecord:
      return ReadSRecords(file, request.window, image.held);
    case ImageFormat::kTiTxt:
      return ReadTiTxt(file, request.window, image.held);
    case ImageFormat::kUf2:
      return ReadUf2(file, request.uf2_family, request.window, image.held);
    default:
      return ReadElf(file, request.window, image.held);
  }
}

// Refuses a file that is not what it is to be read as: COFF or a Universal
// Hex, which are not read at all, and, taken as raw bytes by its extension, a
// file of a format read by address, which would make a firmware of its text or
// headers.
Failure CheckContent(const ImageRequest& request, const Image& image) {
  if (request.format == ImageFormat::kBin && request.format_given) return {};
  Content content = Content::kUnknown;
  if (Failure failure = SniffContent(image.file, image.path, content)) {
    return failure;
  }
  if (Failure failure = UnreadFormatRefusal(content, image.path))
    return failure;
  const std::optional<ImageFormat> looks_like = FormatOf(content);
  if (request.format == ImageFormat::kBin && looks_like) {
    return Refusal(image.path,
                   "it looks like %s: --format %s reads it, --format bin "
                   "takes it as raw bytes",
                   FormatTitle(*looks_like), FormatOption(*looks_like));
  }
  return {};
}

}  // namespace

Failure OpenImageFile(const ImageRequest& request, Image& image) {
  image.path = request.path;
  if (Failure failure = StatImage(request.path, image.facts)) return failure;
  // Its array would have no element, which C does not allow; in a build, an
  // empty image means that the step that made it failed.
  if (image.facts.size == 0) return Refusal(request.path, "empty");
  if (Failure failure = OpenImage(request.path, image.buffer, image.file)) {
    return failure;
  }
  if (request.expected_sha256 != nullptr) {
    if (Failure failure = CheckPin(image, request.expected_sha256)) {
      return failure;
    }
  }
  if (Failure failure = CheckContent(request, image)) return failure;
  if (request.format != ImageFormat::kBin) {
    // Filling the gaps and the last block is what reading by address does.
    if (Failure failure = ReadHeld(request, image)) return failure;
    image.block_count = static_cast<std::int32_t>(image.held.size / BlockSize);
    image.address = image.held.address;
    return {};
  }
  const auto size = static_cast<std::uint64_t>(image.facts.size);
  image.block_count = static_cast<std::int32_t>(PaddedBlocks(size));
  image.padded = PadCount(size) != 0;
  return {};
}

BlockRead NextBlock(Image& image, Block& block) {
  if (image.held.bytes == nullptr) {
    return NextBlock(image.file, block, image.read_error);
  }
  if (image.next == image.held.size) return BlockRead::kEnd;
  std::memcpy(block.data(), image.held.bytes + image.next, block.size());
  image.next += block.size();
  return BlockRead::kBlock;
}

void CloseImage(Image& image) {
  // Only read from: its close cannot lose data.
  if (image.file != nullptr) std::fclose(image.file);
  image.file = nullptr;
  FreeAddressImage(image.held);
}

}  // namespace pelkaforge
