#include "image/ElfReader.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace pelkaforge {

namespace {

constexpr std::uint32_t SectionIsWritable = 0x1;       // SHF_WRITE
constexpr std::uint32_t SectionIsAllocated = 0x2;      // SHF_ALLOC
constexpr std::uint32_t SectionIsThreadLocal = 0x400;  // SHF_TLS
constexpr std::uint32_t NullSection = 0;               // SHT_NULL
constexpr std::uint32_t NoBitsSection = 8;             // SHT_NOBITS
constexpr std::uint32_t LoadSegment = 1;               // PT_LOAD
constexpr std::uint32_t ThreadLocalSegment = 7;        // PT_TLS

// Segments that can hold sections, kept for the whole reading. Firmware
// has two or three; more than this is no file a firmware build writes.
constexpr std::size_t MaxSegments = 64;

struct Segment {
  std::uint32_t type;
  std::uint64_t offset;
  std::uint64_t file_size;
  std::uint64_t address;  // p_vaddr
  std::uint64_t memory_size;
  std::uint64_t load_address;  // p_paddr
};

struct Section {
  std::uint32_t name;  // offset in the section name table
  std::uint32_t type;
  std::uint64_t flags;
  std::uint64_t address;
  std::uint64_t offset;
  std::uint64_t size;
};

struct ElfFile {
  const char* path;
  std::FILE* file;
  std::uint64_t size;  // of the file
  bool wide;           // 64-bit
  bool big_endian;
  std::uint64_t section_table;
  std::uint32_t section_count;
  std::uint32_t section_entry_size;
  std::uint32_t name_table_index;
  std::array<Segment, MaxSegments> segments;
  std::size_t segment_count;
  // Every segment has load address 0 while two or more are loaded: some
  // linkers write no load addresses, and objcopy then loads each section
  // at its own address.
  bool ignore_load_addresses;
};

std::uint64_t Field(const ElfFile& elf, const std::uint8_t* bytes,
                    std::size_t size) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const std::size_t at = elf.big_endian ? i : size - 1 - i;
    value = value << 8 | bytes[at];
  }
  return value;
}

// A 32-bit file's field at offset32, or a 64-bit file's at offset64;
// addresses, offsets and sizes are as wide as the file.
std::uint64_t Word(const ElfFile& elf, const std::uint8_t* bytes,
                   std::size_t offset32, std::size_t offset64) {
  return elf.wide ? Field(elf, bytes + offset64, 8)
                  : Field(elf, bytes + offset32, 4);
}

Failure RefuseElf(const ElfFile& elf, const char* reason) {
  return Refusal(elf.path, "%s", reason);
}

// Reads size bytes at offset, which the caller has checked lie in the file.
Failure ReadAt(const ElfFile& elf, std::uint64_t offset, void* into,
               std::size_t size) {
  if (std::fseek(elf.file, static_cast<long>(offset), SEEK_SET) != 0 ||
      std::fread(into, 1, size, elf.file) != size) {
    if (std::ferror(elf.file) != 0) {
      return SystemFailure("read", elf.path, errno);
    }
    return RefuseElf(elf, "it changed while it was read");
  }
  return {};
}

// Whether count entries of entry_size bytes at offset lie in the file.
bool InFile(const ElfFile& elf, std::uint64_t offset, std::uint64_t count,
            std::uint64_t entry_size) {
  return offset <= elf.size && count <= (elf.size - offset) / entry_size;
}

// Keeps the segments that can hold sections (loadable and thread-local
// ones) from the program header table, which lies in the file.
Failure ReadSegments(ElfFile& elf, std::uint64_t table, std::uint64_t count,
                     std::uint64_t entry_size) {
  bool any_load_address = false;
  std::size_t loaded = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    std::uint8_t entry[56];
    if (Failure failure =
            ReadAt(elf, table + i * entry_size, entry, elf.wide ? 56 : 32)) {
      return failure;
    }
    const Segment segment{static_cast<std::uint32_t>(Field(elf, entry, 4)),
                          Word(elf, entry, 4, 8),
                          Word(elf, entry, 16, 32),
                          Word(elf, entry, 8, 16),
                          Word(elf, entry, 20, 40),
                          Word(elf, entry, 12, 24)};
    any_load_address = any_load_address || segment.load_address != 0;
    if (segment.type == LoadSegment && segment.memory_size != 0) ++loaded;
    if (segment.type != LoadSegment && segment.type != ThreadLocalSegment) {
      continue;
    }
    if (elf.segment_count == MaxSegments) {
      return RefuseElf(elf, "more than 64 loadable segments");
    }
    elf.segments[elf.segment_count++] = segment;
  }
  elf.ignore_load_addresses = !any_load_address && loaded > 1;
  return {};
}

Failure ReadHeaders(const ImageFile& file, ElfFile& elf) {
  elf.path = file.path;
  elf.file = file.file;
  elf.size = file.size;
  // A long offset reaches 2 GiB only on some systems: larger files are no
  // firmware.
  if (elf.size > 0x7FFFFFFF) {
    return RefuseElf(elf, "larger than 2147483647 bytes");
  }
  std::uint8_t header[64] = {};
  const std::size_t got = std::fread(header, 1, sizeof header, elf.file);
  if (got < sizeof header && std::ferror(elf.file) != 0) {
    return SystemFailure("read", elf.path, errno);
  }
  if (got < 4 || std::memcmp(header,
                             "\x7f"
                             "ELF",
                             4) != 0) {
    return RefuseElf(elf, "not an ELF file");
  }
  if (got < 16) return RefuseElf(elf, "truncated ELF header");
  if ((header[4] != 1 && header[4] != 2) ||
      (header[5] != 1 && header[5] != 2)) {
    return RefuseElf(elf, "an ELF file of unknown class or byte order");
  }
  elf.wide = header[4] == 2;
  elf.big_endian = header[5] == 2;
  if (got < (elf.wide ? 64U : 52U)) {
    return RefuseElf(elf, "truncated ELF header");
  }
  elf.section_table = Word(elf, header, 32, 40);
  elf.section_entry_size =
      static_cast<std::uint32_t>(Field(elf, header + (elf.wide ? 58 : 46), 2));
  elf.section_count =
      static_cast<std::uint32_t>(Field(elf, header + (elf.wide ? 60 : 48), 2));
  elf.name_table_index =
      static_cast<std::uint32_t>(Field(elf, header + (elf.wide ? 62 : 50), 2));
  const std::uint64_t segment_table = Word(elf, header, 28, 32);
  const auto segment_entry_size = Field(elf, header + (elf.wide ? 54 : 42), 2);
  const auto segment_count = Field(elf, header + (elf.wide ? 56 : 44), 2);
  if (elf.section_count == 0 && elf.section_table != 0) {
    return RefuseElf(elf, "more sections than its header counts (over 65279)");
  }
  if (elf.section_count != 0 &&
      (elf.section_entry_size < (elf.wide ? 64U : 40U) ||
       !InFile(elf, elf.section_table, elf.section_count,
               elf.section_entry_size))) {
    return RefuseElf(elf, "its section header table lies outside the file");
  }
  if (segment_count != 0 &&
      (segment_entry_size < (elf.wide ? 56U : 32U) ||
       !InFile(elf, segment_table, segment_count, segment_entry_size))) {
    return RefuseElf(elf, "its program header table lies outside the file");
  }
  return ReadSegments(elf, segment_table, segment_count, segment_entry_size);
}

Failure ReadSection(const ElfFile& elf, std::uint32_t index, Section& section) {
  std::uint8_t entry[64];
  if (Failure failure = ReadAt(
          elf,
          elf.section_table + std::uint64_t{index} * elf.section_entry_size,
          entry, elf.wide ? 64 : 40)) {
    return failure;
  }
  section = {static_cast<std::uint32_t>(Field(elf, entry, 4)),
             static_cast<std::uint32_t>(Field(elf, entry + 4, 4)),
             Word(elf, entry, 8, 8),
             Word(elf, entry, 12, 16),
             Word(elf, entry, 16, 24),
             Word(elf, entry, 20, 32)};
  return {};
}

// The section's name for a message: as the name table gives it when that
// is a short printable name that can be read, else its index.
std::array<char, 64> SectionName(const ElfFile& elf, std::uint32_t index,
                                 const Section& section) {
  std::array<char, 64> name{};
  std::snprintf(name.data(), name.size(), "[%u]", index);
  Section table{};
  if (elf.name_table_index >= elf.section_count ||
      ReadSection(elf, elf.name_table_index, table)) {
    return name;
  }
  std::array<char, 48> text{};
  if (section.name >= table.size || !InFile(elf, table.offset, table.size, 1)) {
    return name;
  }
  const auto size = static_cast<std::size_t>(
      std::min<std::uint64_t>(table.size - section.name, text.size()));
  if (ReadAt(elf, table.offset + section.name, text.data(), size)) return name;
  for (std::size_t i = 0; i < size; ++i) {
    if (text[i] == '\0') {
      if (i > 0) std::snprintf(name.data(), name.size(), "%s", text.data());
      return name;
    }
    if (text[i] < ' ' || text[i] > '~') return name;
  }
  return name;
}

Failure RefuseSection(const ElfFile& elf, std::uint32_t index,
                      const Section& section, const char* reason) {
  const std::array<char, 64> name = SectionName(elf, index, section);
  return Refusal(elf.path, "section %s %s", name.data(), reason);
}

// What objcopy -O binary takes: allocated sections with contents in the
// file, whatever their type (PROGBITS, but also NOTE, INIT_ARRAY,
// ARM.exidx). Those of no size take no bytes, but still mark where the
// image reaches.
bool IsTaken(const Section& section) {
  return (section.flags & SectionIsAllocated) != 0 &&
         section.type != NullSection && section.type != NoBitsSection;
}

bool HoldsInFile(const Segment& segment, const Section& section) {
  return section.offset >= segment.offset &&
         section.offset - segment.offset <= segment.file_size &&
         section.size <= segment.file_size - (section.offset - segment.offset);
}

bool HoldsInMemory(const Segment& segment, const Section& section) {
  return section.address >= segment.address &&
         section.address - segment.address <= segment.memory_size &&
         section.size <=
             segment.memory_size - (section.address - segment.address);
}

// Where the section lies in flash: the first segment that holds it, at
// both its file offset and its address, gives its load address by the
// offset (a segment's sections keep their order and spacing when loaded).
//
// armlink (Keil) gives a writable section none: its bytes lie in the code's
// segment, after the code, at the flash addresses that segment's load
// address gives them by offset, where Keil's own HEX places them. objcopy
// takes the section's run-time address in RAM instead, hundreds of MiB
// away, and an image that spans them.
std::uint64_t LoadAddress(const ElfFile& elf, const Section& section) {
  if (elf.ignore_load_addresses) return section.address;
  const bool thread_local_data = (section.flags & SectionIsThreadLocal) != 0;
  for (std::size_t i = 0; i < elf.segment_count; ++i) {
    const Segment& segment = elf.segments[i];
    if ((segment.type == ThreadLocalSegment) != thread_local_data) continue;
    if (HoldsInFile(segment, section) && HoldsInMemory(segment, section)) {
      return segment.load_address + (section.offset - segment.offset);
    }
  }
  if ((section.flags & SectionIsWritable) != 0 && !thread_local_data) {
    for (std::size_t i = 0; i < elf.segment_count; ++i) {
      const Segment& segment = elf.segments[i];
      if (segment.type == LoadSegment && HoldsInFile(segment, section)) {
        return segment.load_address + (section.offset - segment.offset);
      }
    }
  }
  return section.address;
}

// One reading of the section table.
Failure ReadSections(const ElfFile& elf, AddressReading& reading) {
  for (std::uint32_t index = 0; index < elf.section_count; ++index) {
    Section section{};
    if (Failure failure = ReadSection(elf, index, section)) return failure;
    if (!IsTaken(section)) continue;
    if (section.size == 0) {
      // arm-none-eabi-gcc's default script leaves .persistent so, a page
      // past the data: objcopy's image reaches it.
      StretchTo(reading, LoadAddress(elf, section));
      continue;
    }
    if (!InFile(elf, section.offset, section.size, 1)) {
      return RefuseSection(elf, index, section, "lies outside the file");
    }
    const std::uint64_t address = LoadAddress(elf, section);
    if (address > MaxAddress || section.size - 1 > MaxAddress - address) {
      return RefuseSection(elf, index, section, "lies beyond 32-bit addresses");
    }
    Placement placement;
    std::uint64_t taken = 0;
    switch (PlaceData(reading, address, section.size, placement, taken)) {
      case Placed::kNothing:
        break;
      case Placed::kPlaced:
        if (Failure failure = ReadAt(elf, section.offset + placement.skip,
                                     placement.place, placement.size)) {
          return failure;
        }
        break;
      case Placed::kTaken: {
        char reason[64];
        std::snprintf(reason, sizeof reason,
                      "gives data for 0x%08llX, which another section gave",
                      static_cast<unsigned long long>(taken));
        return RefuseSection(elf, index, section, reason);
      }
      case Placed::kChanged:
        return RefuseElf(elf, "it changed while it was read");
    }
  }
  return {};
}

}  // namespace

Failure ReadElf(const ImageFile& file, const AddressWindow& window,
                AddressImage& image) {
  // Like a text file, read twice: for its span, then into the image made
  // for it.
  ElfFile elf{};
  AddressReading reading;
  reading.window = window;
  if (Failure failure = ReadHeaders(file, elf)) return failure;
  if (Failure failure = ReadSections(elf, reading)) return failure;
  if (Failure failure = AllocateAddressImage(file.path, reading, image)) {
    return failure;
  }
  reading.image = &image;
  return ReadSections(elf, reading);
}

}  // namespace pelkaforge
