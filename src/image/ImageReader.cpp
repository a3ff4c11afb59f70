/*
 * Sizes a raw image from the file system's facts and reads it in fixed blocks through a stream
 * buffer the caller owns. StatImage's checks feed MeasureImage's layout, whose quotient and
 * remainder by BlockSize tell a caller whether padding is needed. OpenImage comes before
 * NextBlock, which is called until it returns kEnd or kFailed.
 */
#include "image/ImageReader.h"

#include <cerrno>
#include <cstring>
#include <limits>

namespace pelkaforge {

Failure StatImage(const char* path, FileFacts& facts) {
  if (!StatFile(path, facts)) return SystemFailure("stat", path, errno);
  if (!facts.is_regular) return Refusal(path, "not a regular file");
  // The cap keeps the cast to std::int32_t in MeasureImage exact.
  if (facts.size > std::numeric_limits<std::int32_t>::max()) {
    return Refusal(path, "larger than %d bytes",
                   std::numeric_limits<std::int32_t>::max());
  }
  return {};
}

Failure MeasureImage(const char* path, ImageLayout& layout) {
  FileFacts facts;
  if (Failure failure = StatImage(path, facts)) return failure;
  const auto size = static_cast<std::int32_t>(facts.size);
  // For example, 1300 bytes with a BlockSize of 512 give 2 whole blocks and a remainder of 276.
  layout = {size, size / BlockSize, size % BlockSize};
  return {};
}

Failure OpenImage(const char* path, InputBuffer& stream_buffer,
                  std::FILE*& input) {
  input = std::fopen(path, "rb");
  if (input == nullptr) return SystemFailure("open", path, errno);
  // Should this fail, the stream keeps its default buffer: slower, no less
  // correct.
  std::setvbuf(input, stream_buffer.data(), _IOFBF, stream_buffer.size());
  return {};
}

BlockRead NextBlock(std::FILE* input, Block& block, int& error) {
  // Checked first, so a call after a short last block returns kEnd without reading again.
  if (std::feof(input) != 0) return BlockRead::kEnd;
  const std::size_t got = std::fread(block.data(), 1, block.size(), input);
  if (got < block.size() && std::ferror(input) != 0) {
    error = errno;
    return BlockRead::kFailed;
  }
  if (got == 0) return BlockRead::kEnd;
  // As padding completes it, and never with bytes of the block before.
  std::memset(block.data() + got, PadByte, block.size() - got);
  return BlockRead::kBlock;
}

}  // namespace pelkaforge
