#ifndef PELKAFORGE_IMAGE_BLOCK_H_
#define PELKAFORGE_IMAGE_BLOCK_H_

#include <array>
#include <cstdint>

// The unit in which an image is padded, read and emitted, and what pads it:
// what the readers and the emitter share, and nothing more.
namespace pelkaforge {

constexpr int BlockSize = 512;

using Block = std::array<std::uint8_t, BlockSize>;

// The value of every byte that completes a partial last block, and of every
// gap between the data of a file read by address: erased flash.
constexpr std::uint8_t PadByte = 0xFF;

// The bytes that complete size to whole blocks: 0 to 511.
constexpr std::uint64_t PadCount(std::uint64_t size) {
  return (BlockSize - size % BlockSize) % BlockSize;
}

// The blocks that hold size bytes once padded.
constexpr std::uint64_t PaddedBlocks(std::uint64_t size) {
  return (size + PadCount(size)) / BlockSize;
}

// The image's version: the last byte of the last block that was read.
inline int VersionByte(const Block& block) { return block[BlockSize - 1]; }

}  // namespace pelkaforge

#endif  // PELKAFORGE_IMAGE_BLOCK_H_
