#ifndef PELKAFORGE_IMAGE_IMAGEREADER_H_
#define PELKAFORGE_IMAGE_IMAGEREADER_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "image/Block.h"
#include "platform/Failure.h"
#include "platform/Platform.h"

// A raw image: its size before it is opened, and its bytes a block at a
// time. Each function returns what failed rather than ending the run.
namespace pelkaforge {

// What measuring learns about the input. The padder raises block_count when
// it completes a partial last block; size and remainder keep the measured
// values.
struct ImageLayout {
  std::int32_t size;
  std::int32_t block_count;
  std::int32_t remainder;
};

// Takes the facts of the image at path without opening it. Refuses
// anything that is not a regular file (a FIFO would block the build,
// /dev/zero never end), and sizes beyond a signed 32-bit count.
Failure StatImage(const char* path, FileFacts& facts);

// StatImage, and the image's layout.
Failure MeasureImage(const char* path, ImageLayout& layout);

// The input stream's buffer, owned by the caller for as long as the stream
// is open. Reading the image in large pieces keeps system calls few; the
// image is still handed out one block at a time.
constexpr std::size_t InputBufferSize = std::size_t{64} * 1024;
using InputBuffer = std::array<char, InputBufferSize>;

// Opens the image for binary reading, buffered in stream_buffer, into
// input.
Failure OpenImage(const char* path, InputBuffer& stream_buffer,
                  std::FILE*& input);

// What NextBlock found.
enum class BlockRead { kBlock, kEnd, kFailed };

// Fills block with the next 512 bytes of the image (kBlock), or finds the
// end of the image, leaving block as it was (kEnd), or a failed read, with
// its errno in error (kFailed). A short block has its unread tail set to
// PadByte: so the last block of an image that is read unpadded is completed
// as padding would complete it (and a file that shrank under the tool ends
// in pad bytes, not stale ones).
BlockRead NextBlock(std::FILE* input, Block& block, int& error);

}  // namespace pelkaforge

#endif  // PELKAFORGE_IMAGE_IMAGEREADER_H_
