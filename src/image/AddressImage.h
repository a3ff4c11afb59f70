#ifndef PELKAFORGE_IMAGE_ADDRESSIMAGE_H_
#define PELKAFORGE_IMAGE_ADDRESSIMAGE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/Failure.h"

// What the readers of files by address share: the file they read, the
// window of addresses kept, where the data lies, and the image they fill.
// Each file is read twice: the first reading learns where its data lies
// and checks the file, the second places the data in the image made for
// that span.
namespace pelkaforge {

// The most an image read by address may span, from its lowest address to
// its highest: far more than any secondary microcontroller's flash, and
// little enough to hold in memory. A file that spans more (option bytes
// far above the flash, say) holds several regions, one of which is meant.
constexpr std::uint64_t MaxAddressSpan = std::uint64_t{64} << 20;

// The highest address a file may give data: the formats' addresses, and
// the header's declaration of the image's, are 32-bit.
constexpr std::uint64_t MaxAddress = 0xFFFFFFFF;

// A file open for reading by address: its stream, at its start, its path
// for messages, and its size.
struct ImageFile {
  std::FILE* file = nullptr;
  const char* path = nullptr;
  std::uint64_t size = 0;
};

// The addresses whose data is kept, first and last included: all of them
// unless --window says otherwise.
struct AddressWindow {
  std::uint64_t first = 0;
  std::uint64_t last = MaxAddress;
};

// Data this far apart or less counts as one region: a region is what a
// window would keep, not each record's run, and a few flash pages of fill
// between records do not split one.
constexpr std::uint64_t RegionGap = std::uint64_t{4} * 1024;

// Where a file's data lies, for messages: its regions, first and last
// address each, in address order. More regions than fit are merged with
// their nearest neighbours, so that every byte of data stays in one.
struct DataRegion {
  std::uint64_t first = 0;
  std::uint64_t last = 0;
};
struct DataRegions {
  std::array<DataRegion, 16> list{};
  std::size_t count = 0;
};

// "0x00000000-0x00000FFF, 0x00300000-0x0030000D", as --window takes each.
using RegionsText = std::array<char, std::size_t{16} * 24>;
RegionsText DescribeRegions(const DataRegions& regions);

// An image read by address: the bytes from the lowest address holding data
// to the highest, every gap and the tail to the next whole 512-byte block
// filled with 0xFF (erased flash). It lives in the tool's one allocation,
// which also holds a bit for each byte, set once the byte is placed, so
// that no address is given data twice.
struct AddressImage {
  std::uint32_t address = 0;      // of bytes[0]
  std::size_t size = 0;           // whole blocks
  std::uint64_t span = 0;         // the lowest address given to the highest
  std::uint8_t* bytes = nullptr;  // size bytes, then the placed bits
  std::uint64_t data_bytes = 0;   // of them, those a file gave
  DataRegions regions;
};

// One reading of a file: the first learns the span of the data in the
// window, the second (image not null) places it.
struct AddressReading {
  AddressWindow window;
  AddressImage* image = nullptr;
  std::uint64_t low = 0;
  std::uint64_t high = 0;  // the last address holding data
  bool any = false;        // no data yet: low and high mean nothing
  std::uint64_t data_bytes = 0;
  DataRegions regions;
  // The addresses of sections of no size, which objcopy -O binary with a
  // gap fill stretches the image to, when there is data.
  bool stretched = false;
  std::uint64_t stretch_low = 0;
  std::uint64_t stretch_end = 0;
};

// Where PlaceData puts data: bytes skip to skip + size of what the file
// gives go to place.
struct Placement {
  std::uint8_t* place = nullptr;
  std::uint64_t skip = 0;
  std::uint64_t size = 0;
};

enum class Placed {
  kNothing,  // counted on the first reading, or outside the window
  kPlaced,   // copy it as placement says
  kTaken,    // an address of it holds data already: taken is its address
  kChanged,  // it lies outside the span: the file changed since
};

// Takes size bytes of data (size > 0) the file gives for address, as far
// as they lie in the window.
Placed PlaceData(AddressReading& reading, std::uint64_t address,
                 std::uint64_t size, Placement& placement,
                 std::uint64_t& taken);

// Counts a section of no size at address, on the first reading, as far as
// it lies in the window: the image reaches from it or up to it.
void StretchTo(AddressReading& reading, std::uint64_t address);

// Makes image for what the first reading found in the file at path, its
// span stretched as sections of no size ask. Refuses a file with no data (in
// the window), or data that spans more than MaxAddressSpan, naming its
// regions.
Failure AllocateAddressImage(const char* path, AddressReading& reading,
                             AddressImage& image);

// Frees the image's memory, if any.
void FreeAddressImage(AddressImage& image);

// Sets file back at its start for another reading.
Failure Rewind(const ImageFile& file);

}  // namespace pelkaforge

#endif  // PELKAFORGE_IMAGE_ADDRESSIMAGE_H_
