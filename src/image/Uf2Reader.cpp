/*
 * Reads a UF2 file into an address image in two passes over its one stream. The first pass,
 * ReadBlocks with no reading, checks every block through ReadBlock and sorts the blocks that carry
 * data into families by id, each gathering its own AddressReading within the window. ReadUf2 then
 * picks one family, either because the caller named it or because it is the only one. It allocates
 * the image for that family's span, rewinds, and reads again with the image set, copying only that
 * family's payloads. Blocks without the family flag all fall into family 0.
 */
#include "image/Uf2Reader.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace pelkaforge {

namespace {

constexpr std::uint32_t FirstMagic = 0x0A324655;  // "UF2\n"
constexpr std::uint32_t SecondMagic = 0x9E5D5157;
constexpr std::uint32_t EndMagic = 0x0AB16F30;
constexpr std::uint32_t NotMainFlash = 0x00000001;
constexpr std::uint32_t FileContainer = 0x00001000;
constexpr std::uint32_t FamilyPresent = 0x00002000;
// The payload starts at byte 32 and the end magic fills the last 4 bytes, so 512 - 32 - 4 = 476
// bytes lie between them.
constexpr std::uint32_t MaxPayload = 476;

// More families than this in one file is no firmware anyone ships.
constexpr std::size_t MaxFamilies = 8;

using RawBlock = std::array<std::uint8_t, Uf2BlockSize>;

// Assembles four bytes from offset, lowest first: the bytes 01 02 03 04 give 0x04030201.
std::uint32_t Field(const std::uint8_t* bytes, std::size_t offset) {
  return static_cast<std::uint32_t>(bytes[offset]) |
         static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[offset + 2]) << 16 |
         static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

struct Uf2Block {
  std::uint32_t flags;
  std::uint32_t address;
  std::uint32_t payload_size;
  std::uint32_t number;
  std::uint32_t count;
  std::uint32_t family;  // 0 when the block names none
};

// The blocks of one family, as the first reading finds them.
struct Family {
  std::uint32_t id = 0;
  std::uint32_t count = 0;  // what its blocks say they number
  // The blocks with data read for it so far; 0 marks a slot that FamilyOf has just handed out and
  // the caller has yet to set up.
  std::uint32_t blocks = 0;
  // Its own span, found in the first pass and copied into ReadUf2's reading to size the image.
  AddressReading reading;
};

struct Families {
  // Only the first size entries are in use, and FamilyOf appends after them.
  std::array<Family, MaxFamilies> list;
  std::size_t size = 0;
};

Failure RefuseBlock(const ImageFile& file, std::uint64_t index,
                    const char* reason) {
  return Refusal(file.path, "block %llu: %s",
                 static_cast<unsigned long long>(index), reason);
}

// Reads the block at index into block, checking what every block must be.
Failure ReadBlock(const ImageFile& file, std::uint64_t index, RawBlock& raw,
                  Uf2Block& block) {
  // A short read is a system failure when ferror says so; otherwise the stream ended before the
  // size that was taken beforehand, so the file shrank.
  if (std::fread(raw.data(), 1, raw.size(), file.file) != raw.size()) {
    if (std::ferror(file.file) != 0) {
      return SystemFailure("read", file.path, errno);
    }
    return Refusal(file.path, "it changed while it was read");
  }
  if (Field(raw.data(), 0) != FirstMagic ||
      Field(raw.data(), 4) != SecondMagic ||
      Field(raw.data(), Uf2BlockSize - 4) != EndMagic) {
    return RefuseBlock(file, index, "not a UF2 block (its magic numbers)");
  }
  block = {Field(raw.data(), 8),  Field(raw.data(), 12), Field(raw.data(), 16),
           Field(raw.data(), 20), Field(raw.data(), 24), 0};
  // The family field is read only under its flag, so a block without the flag keeps family 0.
  if ((block.flags & FamilyPresent) != 0) block.family = Field(raw.data(), 28);
  if ((block.flags & FileContainer) != 0) {
    return RefuseBlock(file, index,
                       "part of a file container, not of a flash image");
  }
  if (block.payload_size > MaxPayload) {
    return RefuseBlock(file, index, "a payload of more than 476 bytes");
  }
  if (block.number >= block.count) {
    return RefuseBlock(file, index, "its number is not below its count");
  }
  // The sum is taken in 64 bits so that address plus size cannot wrap: 0xFFFFFF00 with 476 bytes
  // ends at 0x1000000DB, past 32 bits.
  if (std::uint64_t{block.address} + block.payload_size - 1 > MaxAddress) {
    return RefuseBlock(file, index, "data beyond 32-bit addresses");
  }
  return {};
}

// Returns the slot already holding id, else the next unused slot (its blocks still 0), else null
// once all MaxFamilies slots are taken.
Family* FamilyOf(Families& families, std::uint32_t id) {
  auto* const end = families.list.begin() + families.size;
  auto* const found = std::find_if(
      families.list.begin(), end, [id](const Family& f) { return f.id == id; });
  if (found != end) return found;
  if (families.size == MaxFamilies) return nullptr;
  return &families.list[families.size++];
}

// One reading of the file: every family's span when reading is null, else
// the blocks of family id into reading's image.
Failure ReadBlocks(const ImageFile& file, const AddressWindow& window,
                   Families& families, AddressReading* reading,
                   std::uint32_t id) {
  RawBlock raw;
  Uf2Block block{};
  // ReadUf2 has already checked that the size is whole blocks, so a 1024-byte file gives indices 0
  // and 1.
  for (std::uint64_t index = 0; index * Uf2BlockSize < file.size; ++index) {
    if (Failure failure = ReadBlock(file, index, raw, block)) return failure;
    // These blocks are skipped before any family is counted, so they neither form a family nor are
    // checked against its count.
    if ((block.flags & NotMainFlash) != 0 || block.payload_size == 0) continue;
    AddressReading* into = reading;
    if (into == nullptr) {
      Family* family = FamilyOf(families, block.family);
      if (family == nullptr) {
        return Refusal(file.path, "more than %lu UF2 families",
                       static_cast<unsigned long>(MaxFamilies));
      }
      // A fresh slot takes its count from this first block, and every later block of the family
      // must match it.
      if (family->blocks == 0) {
        *family = {block.family, block.count, 0, {}};
        family->reading.window = window;
      }
      if (block.count != family->count) {
        return RefuseBlock(file, index,
                           "its count differs from its family's other blocks'");
      }
      ++family->blocks;
      into = &family->reading;
    } else if (block.family != id) {
      continue;
    }
    Placement placement;
    std::uint64_t taken = 0;
    // The same PlaceData call runs in both passes, the first into the family's reading and the
    // second into the image. On kPlaced the payload, which starts at byte 32 of the block, is
    // copied from skip bytes in.
    switch (
        PlaceData(*into, block.address, block.payload_size, placement, taken)) {
      case Placed::kNothing:
        break;
      case Placed::kPlaced:
        std::memcpy(placement.place, raw.data() + 32 + placement.skip,
                    placement.size);
        break;
      case Placed::kTaken: {
        Reason reason{};
        std::snprintf(reason.data(), reason.size(),
                      "data for 0x%08llX, which an earlier block gave",
                      static_cast<unsigned long long>(taken));
        return RefuseBlock(file, index, reason.data());
      }
      case Placed::kChanged:
        return Refusal(file.path, "it changed while it was read");
    }
  }
  return {};
}

// Names each family with its blocks and where they lie, and the option
// that keeps the largest.
Failure RefuseFamilies(const ImageFile& file, const Families& families) {
  Reason list{};
  std::size_t length = 0;
  // Ties keep the earlier family, since only a strictly larger block count replaces it.
  const Family* largest = families.list.data();
  for (std::size_t i = 0; i < families.size; ++i) {
    const Family& family = families.list[i];
    if (family.blocks > largest->blocks) largest = &family;
    std::snprintf(list.data() + length, list.size() - length,
                  "%s0x%08lX (%lu block%s at %s)", i == 0 ? "" : ", ",
                  static_cast<unsigned long>(family.id),
                  static_cast<unsigned long>(family.blocks),
                  family.blocks == 1 ? "" : "s",
                  DescribeRegions(family.reading.regions).data());
    // The length is taken again with strlen after each entry. A truncated entry therefore leaves
    // length inside the buffer, and later entries write only the terminator.
    length = std::strlen(list.data());
  }
  return Refusal(file.path,
                 "it holds %lu UF2 families: %s; --uf2-family 0x%08lX keeps "
                 "one",
                 static_cast<unsigned long>(families.size), list.data(),
                 static_cast<unsigned long>(largest->id));
}

}  // namespace

bool IsUf2Block(std::string_view bytes) {
  const auto* raw = reinterpret_cast<const std::uint8_t*>(bytes.data());
  // Only the first 512 bytes are examined, and anything shorter never matches.
  return bytes.size() >= Uf2BlockSize && Field(raw, 0) == FirstMagic &&
         Field(raw, 4) == SecondMagic &&
         Field(raw, Uf2BlockSize - 4) == EndMagic;
}

Failure ReadUf2(const ImageFile& file, std::optional<std::uint32_t> family,
                const AddressWindow& window, AddressImage& image) {
  // This is checked before the first pass, whose loop reads one whole block for each index.
  if (file.size % Uf2BlockSize != 0) {
    return Refusal(file.path, "not of whole 512-byte UF2 blocks");
  }
  Families families;
  if (Failure failure = ReadBlocks(file, window, families, nullptr, 0)) {
    return failure;
  }
  // A single family is chosen without being asked for; an id the caller gives replaces that choice
  // and is looked for among all families.
  const Family* chosen = families.size == 1 ? families.list.data() : nullptr;
  if (family) {
    chosen = nullptr;
    for (std::size_t i = 0; i < families.size; ++i) {
      if (families.list[i].id == *family) chosen = &families.list[i];
    }
    if (chosen == nullptr) {
      // Holds up to 8 ids of "0x" and 8 digits, each after ", " except the first: 8 × 10 + 7 × 2 =
      // 94 characters plus the terminator, within 8 × 12 = 96.
      std::array<char, MaxFamilies * 12> held{};
      for (std::size_t i = 0; i < families.size; ++i) {
        const std::size_t length = std::strlen(held.data());
        std::snprintf(held.data() + length, held.size() - length, "%s0x%08lX",
                      i == 0 ? "" : ", ",
                      static_cast<unsigned long>(families.list[i].id));
      }
      return Refusal(file.path, "no block of UF2 family 0x%08lX, only of %s",
                     static_cast<unsigned long>(*family), held.data());
    }
  } else if (families.size > 1) {
    return RefuseFamilies(file, families);
  }
  // No family at all: a file without data, refused as such.
  AddressReading reading;
  reading.window = window;
  // The chosen family's reading carries both the window and the span gathered for it in the first
  // pass.
  if (chosen != nullptr) reading = chosen->reading;
  if (Failure failure = AllocateAddressImage(file.path, reading, image)) {
    return failure;
  }
  // The second pass reads the stream again from its start.
  if (Failure failure = Rewind(file)) return failure;
  reading.image = &image;
  return ReadBlocks(file, window, families, &reading,
                    chosen != nullptr ? chosen->id : 0);
}

}  // namespace pelkaforge
