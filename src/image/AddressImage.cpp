/*
 * Reads a file by address in two passes that share one AddressReading. On the first pass (image
 * null), PlaceData and StretchTo only widen low and high, count data bytes and merge regions.
 * AllocateAddressImage then makes one allocation: the padded image followed by a bitmap with a bit
 * for each image byte. On the second pass, PlaceData refuses overlaps through that bitmap, marks
 * each range it accepts and returns where its bytes go. Rewind seeks back between the passes, and
 * DescribeRegions formats the regions for refusals.
 */
#include "image/AddressImage.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <tuple>

#include "image/Block.h"

namespace pelkaforge {

namespace {

// The bits of the placed map's byte at index that stand for offsets in
// [start, end).
std::uint8_t RangeMask(std::size_t index, std::size_t start, std::size_t end) {
  // The range must overlap byte index, so low <= high <= 8; e.g. index 1, start 10, end 13 gives
  // low 2, high 5, mask 0b00011100.
  const std::size_t low = std::max(start, index * 8) - index * 8;
  const std::size_t high = std::min(end, index * 8 + 8) - index * 8;
  return static_cast<std::uint8_t>(((1U << high) - 1) & ~((1U << low) - 1));
}

// The addresses between region a and the later region b that hold no data.
std::uint64_t Gap(const DataRegion& a, const DataRegion& b) {
  // Overlapping or touching regions give 0, e.g. a.last 0x0FFF and b.first 0x1000.
  return b.first > a.last ? b.first - a.last - 1 : 0;
}

// Counts first to last among the regions: merged with those within
// RegionGap of it, and, should the list then be too long, the two nearest
// regions merged into one.
void AddRegion(DataRegions& regions, std::uint64_t first, std::uint64_t last) {
  // In address order, the new region among the old ones.
  std::array<DataRegion, std::tuple_size_v<decltype(regions.list)> + 1> list{};
  const DataRegion* const old_begin = regions.list.data();
  const DataRegion* const old_end = old_begin + regions.count;
  // A new region goes before the first old one that starts later, so equal starts keep arrival
  // order; list has one spare slot for it.
  const DataRegion* const after = std::find_if(
      old_begin, old_end,
      [first](const DataRegion& region) { return first < region.first; });
  DataRegion* out = std::copy(old_begin, after, list.data());
  *out++ = {first, last};
  out = std::copy(after, old_end, out);
  // Neighbours that close merge; the nearest two, while too many are left.
  std::size_t count = 0;
  for (const DataRegion* region = list.data(); region != out; ++region) {
    // The list is sorted by first only, so a region may end inside the one before: max keeps the
    // later end.
    if (count > 0 && Gap(list[count - 1], *region) <= RegionGap) {
      list[count - 1].last = std::max(list[count - 1].last, region->last);
    } else {
      list[count++] = *region;
    }
  }
  // The old list fit, so at most one region too many is left and a single merge suffices.
  if (count > regions.list.size()) {
    std::size_t nearest = 0;
    for (std::size_t i = 1; i + 1 < count; ++i) {
      // Strictly less: on equal gaps the earliest pair is merged.
      if (Gap(list[i], list[i + 1]) < Gap(list[nearest], list[nearest + 1])) {
        nearest = i;
      }
    }
    list[nearest].last = std::max(list[nearest].last, list[nearest + 1].last);
    std::copy(list.begin() + static_cast<std::ptrdiff_t>(nearest) + 2,
              list.begin() + static_cast<std::ptrdiff_t>(count),
              list.begin() + static_cast<std::ptrdiff_t>(nearest) + 1);
    --count;
  }
  std::copy(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(count),
            regions.list.begin());
  regions.count = count;
}

bool InImage(const AddressImage& image, std::uint64_t address,
             std::uint64_t size) {
  // Compares differences rather than address + size, which could overflow.
  return address >= image.address && address - image.address <= image.size &&
         size <= image.size - (address - image.address);
}

}  // namespace

RegionsText DescribeRegions(const DataRegions& regions) {
  RegionsText text{};
  std::size_t length = 0;
  for (std::size_t i = 0; i < regions.count; ++i) {
    // With 32-bit addresses each entry takes at most 23 characters, so 16 of them fit in 16 * 24
    // with the NUL.
    const int written =
        std::snprintf(text.data() + length, text.size() - length,
                      "%s0x%08llX-0x%08llX", i == 0 ? "" : ", ",
                      static_cast<unsigned long long>(regions.list[i].first),
                      static_cast<unsigned long long>(regions.list[i].last));
    length += static_cast<std::size_t>(written);
  }
  return text;
}

Placed PlaceData(AddressReading& reading, std::uint64_t address,
                 std::uint64_t size, Placement& placement,
                 std::uint64_t& taken) {
  const std::uint64_t last = address + size - 1;
  if (last < reading.window.first || address > reading.window.last) {
    return Placed::kNothing;
  }
  // Clipped to the window: address 0x0FF0, size 0x20 and window first 0x1000 give skip 0x10 and
  // size 0x10.
  const std::uint64_t first_kept = std::max(address, reading.window.first);
  const std::uint64_t last_kept = std::min(last, reading.window.last);
  placement.skip = first_kept - address;
  placement.size = last_kept - first_kept + 1;
  // First pass: the first data in the window sets low and high, later data only widens them.
  if (reading.image == nullptr) {
    reading.low = reading.any ? std::min(reading.low, first_kept) : first_kept;
    reading.high = reading.any ? std::max(reading.high, last_kept) : last_kept;
    reading.any = true;
    reading.data_bytes += placement.size;
    AddRegion(reading.regions, first_kept, last_kept);
    return Placed::kNothing;
  }
  AddressImage& image = *reading.image;
  // The image was sized by the first pass, so data outside it means the file differs between
  // readings.
  if (!InImage(image, first_kept, placement.size)) return Placed::kChanged;
  const std::size_t start = first_kept - image.address;
  const std::size_t end = start + placement.size;
  // Bit k of map byte i stands for offset 8 * i + k.
  std::uint8_t* placed = image.bytes + image.size;
  // A byte of the map at a time: records are short, sections long.
  for (std::size_t index = start / 8; index * 8 < end; ++index) {
    const unsigned found = placed[index] & RangeMask(index, start, end);
    if (found != 0) {
      // The first map byte with a clash gives its lowest taken bit's address.
      taken = image.address + index * 8 +
              static_cast<unsigned>(std::countr_zero(found));
      return Placed::kTaken;
    }
  }
  // Marked only after the whole range is checked, so a refused range leaves the map unchanged.
  for (std::size_t index = start / 8; index * 8 < end; ++index) {
    placed[index] |= RangeMask(index, start, end);
  }
  placement.place = image.bytes + start;
  return Placed::kPlaced;
}

void StretchTo(AddressReading& reading, std::uint64_t address) {
  if (reading.image != nullptr || address < reading.window.first ||
      address > reading.window.last) {
    return;
  }
  // Counted only on the first pass and inside the window; the second pass ignores such sections.
  reading.stretch_low =
      reading.stretched ? std::min(reading.stretch_low, address) : address;
  reading.stretch_end =
      reading.stretched ? std::max(reading.stretch_end, address) : address;
  reading.stretched = true;
}

Failure AllocateAddressImage(const char* path, AddressReading& reading,
                             AddressImage& image) {
  if (!reading.any) {
    if (reading.window.first == 0 && reading.window.last == MaxAddress) {
      return Refusal(path, "no data");
    }
    return Refusal(path, "no data from 0x%08llX to 0x%08llX",
                   static_cast<unsigned long long>(reading.window.first),
                   static_cast<unsigned long long>(reading.window.last));
  }
  if (reading.stretched) {
    reading.low = std::min(reading.low, reading.stretch_low);
    // stretch_end is taken as an end one past the data: high reaches stretch_end - 1, and an end
    // of 0 stretches nothing.
    if (reading.stretch_end > 0) {
      reading.high = std::max(reading.high, reading.stretch_end - 1);
    }
  }
  const std::uint64_t length = reading.high - reading.low + 1;
  if (length > MaxAddressSpan) {
    return Refusal(path,
                   "its data spans 0x%08llX to 0x%08llX, more than 64 MiB: "
                   "it lies at %s, and --window FIRST-LAST keeps one region",
                   static_cast<unsigned long long>(reading.low),
                   static_cast<unsigned long long>(reading.high),
                   DescribeRegions(reading.regions).data());
  }
  image.address = static_cast<std::uint32_t>(reading.low);
  // size rounds up to whole blocks, while span keeps the exact length.
  image.size = static_cast<std::size_t>(PaddedBlocks(length) * BlockSize);
  image.span = length;
  image.data_bytes = reading.data_bytes;
  image.regions = reading.regions;
  // size is whole 512-byte blocks, so it divides by 8 exactly.
  const std::size_t bits = image.size / 8;
  // NOLINTNEXTLINE(cppcoreguidelines-no-malloc): the tool's one allocation
  image.bytes = static_cast<std::uint8_t*>(std::malloc(image.size + bits));
  if (image.bytes == nullptr) {
    return Refusal(path, "no memory for %lu bytes",
                   static_cast<unsigned long>(image.size + bits));
  }
  // Gaps and tail hold the pad byte; the map starts with nothing placed.
  std::memset(image.bytes, PadByte, image.size);
  std::memset(image.bytes + image.size, 0, bits);
  return {};
}

void FreeAddressImage(AddressImage& image) {
  std::free(image.bytes);  // NOLINT(cppcoreguidelines-no-malloc)
  image.bytes = nullptr;
}

Failure Rewind(const ImageFile& file) {
  if (std::fseek(file.file, 0, SEEK_SET) != 0) {
    return SystemFailure("read", file.path, errno);
  }
  return {};
}

}  // namespace pelkaforge
