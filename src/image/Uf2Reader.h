#ifndef PELKAFORGE_IMAGE_UF2READER_H_
#define PELKAFORGE_IMAGE_UF2READER_H_

#include <cstdint>
#include <optional>
#include <string_view>

#include "image/AddressImage.h"
#include "platform/Failure.h"

namespace pelkaforge {

// The size of every UF2 block, which the file is made of.
constexpr std::size_t Uf2BlockSize = 512;

// Whether bytes, a file's start, begin with a UF2 block's magic numbers.
bool IsUf2Block(std::string_view bytes);

// Reads the UF2 file (RP2040 and RP2350 boards, Adafruit's bootloaders) by
// address: each block's payload at its target address, in any order;
// blocks flagged "not main flash" are passed over. A file that holds more
// than one family is refused, naming each with its blocks and addresses,
// unless family picks one, whose blocks alone are read. Refuses, naming
// the block, a file not of whole blocks, a block without its magic numbers,
// a payload of more than 476 bytes, a block number not below its count, and
// two counts in one family. A family may have fewer blocks than its count:
// Pico SDK 2 writes one such block into the files it makes for an RP2350.
Failure ReadUf2(const ImageFile& file, std::optional<std::uint32_t> family,
                const AddressWindow& window, AddressImage& image);

}  // namespace pelkaforge

#endif  // PELKAFORGE_IMAGE_UF2READER_H_
