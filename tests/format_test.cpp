// Whole runs of pelkaforge-image on Intel HEX, S-record, TI-TXT, UF2 and ELF
// files made here record by record: what each converts to, and every kind
// of bad file refused with its message and nothing written. (Files that
// real toolchains write are read back against objcopy by
// scripts/check-toolchains, and the firmware corpus by scripts/check-corpus.)
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "support/ExpectedSource.h"
#include "support/ToolRun.h"

namespace pelkaforge::testing {
namespace {

namespace fs = std::filesystem;

std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int value : values) bytes += static_cast<char>(value);
  return bytes;
}

// An Intel HEX record, its checksum right.
std::string Hex(int type, unsigned address, const std::string& data) {
  std::string fields = Bytes({static_cast<int>(data.size()),
                              static_cast<int>(address >> 8 & 0xFF),
                              static_cast<int>(address & 0xFF), type}) +
                       data;
  unsigned sum = 0;
  for (char c : fields) sum += static_cast<unsigned char>(c);
  fields += static_cast<char>((0x100 - sum % 0x100) % 0x100);
  std::string line = ":";
  char digits[3];
  for (char c : fields) {
    std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned char>(c));
    line += digits;
  }
  return line + "\n";
}

// An S-record with an address of address_size bytes, its checksum right.
std::string SRec(int type, int address_size, unsigned address,
                 const std::string& data) {
  std::string fields(1, static_cast<char>(address_size + data.size() + 1));
  for (int i = address_size - 1; i >= 0; --i) {
    fields += static_cast<char>(address >> (8 * i) & 0xFF);
  }
  fields += data;
  unsigned sum = 0;
  for (char c : fields) sum += static_cast<unsigned char>(c);
  fields += static_cast<char>(~sum & 0xFF);
  std::string line = "S" + std::to_string(type);
  char digits[3];
  for (char c : fields) {
    std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned char>(c));
    line += digits;
  }
  return line + "\n";
}

// A TI-TXT data line: hex pairs, each followed by a blank, as TI's tools
// write them.
std::string TiPairs(const std::string& data) {
  std::string line;
  char digits[4];
  for (char c : data) {
    std::snprintf(digits, sizeof digits, "%02X ",
                  static_cast<unsigned char>(c));
    line += digits;
  }
  return line + "\n";
}

// A UF2 block of family (flag 0x2000) holding payload for address.
std::string Uf2(unsigned address, const std::string& payload, unsigned number,
                unsigned count, unsigned family = 0xE48BFF59,
                unsigned flags = 0x2000) {
  std::string block;
  for (unsigned value :
       {0x0A324655U, 0x9E5D5157U, flags, address,
        static_cast<unsigned>(payload.size()), number, count, family}) {
    for (int i = 0; i < 4; ++i) block += static_cast<char>(value >> (8 * i));
  }
  block += payload + std::string(476 - payload.size(), '\0');
  return block + Bytes({0x30, 0x6F, 0xB1, 0x0A});
}

// The start of a COFF file as TI's linker (C2000) and Microchip's write it.
const std::string TiCoff =
    Bytes({0xC2, 0, 0x26, 0, 0, 0,    0, 0,    0,    0,    0,
           0,    0, 0,    0, 0, 0x1C, 0, 0x1F, 0x11, 0x9D, 0}) +
    std::string(600, '\0');
const std::string MicrochipCoff =
    Bytes({0x40, 0x12, 0x27, 0, 0, 0,    0, 0, 0, 0, 0,
           0,    0,    0,    0, 0, 0x12, 0, 2, 0, 0, 0}) +
    std::string(600, '\0');

const std::string HexEnd = Hex(1, 0, "");
const std::string HexFlash = Hex(4, 0, Bytes({0x08, 0x00}));  // 0x0800xxxx
const std::string Code = "radio code!";
const std::string Data = Bytes({0x12, 0x34, 0x56, 0x78});

// The image as the step must hold it: code at 0x08000000, data at
// 0x08000010, every other byte 0xFF, to a whole block.
std::string FlashImage() {
  std::string image(512, '\xff');
  image.replace(0, Code.size(), Code);
  image.replace(0x10, Data.size(), Data);
  return image;
}

// A minimal ELF file: sections with contents one after another, a PT_LOAD
// segment around those that ask for one and the segments given, then the
// section names and the section header table.
struct ElfSection {
  std::string name;
  std::uint32_t type;  // 1 PROGBITS, 8 NOBITS
  std::uint64_t address;
  std::string data;                  // its size for NOBITS
  std::uint64_t load_address = ~0U;  // a segment around it, loaded here
  std::uint64_t flags = 2;           // SHF_ALLOC; SHF_TLS is 0x400
};

// A segment around the file's bytes of sections first to first + count - 1.
struct ElfSegment {
  std::uint32_t type;  // 1 PT_LOAD, 7 PT_TLS
  std::size_t first;
  std::size_t count;
  std::uint64_t address;
  std::uint64_t load_address;
};

std::string Elf(bool wide, bool big_endian,
                const std::vector<ElfSection>& sections,
                const std::vector<ElfSegment>& more_segments = {}) {
  std::string file;
  auto put = [&](std::uint64_t value, int size) {
    for (int i = 0; i < size; ++i) {
      const int shift = 8 * (big_endian ? size - 1 - i : i);
      file += static_cast<char>(value >> shift & 0xFF);
    }
  };
  const int word = wide ? 8 : 4;
  const std::uint64_t header_size = wide ? 64 : 52;
  const std::uint64_t segment_size = wide ? 56 : 32;
  std::uint64_t segments = more_segments.size();
  for (const ElfSection& section : sections) {
    segments += section.load_address != ~0U ? 1 : 0;
  }
  // Where each section's contents go, then the names.
  std::vector<std::uint64_t> offsets;
  std::uint64_t at = header_size + segments * segment_size;
  std::string names(1, '\0');
  std::vector<std::uint64_t> name_offsets;
  for (const ElfSection& section : sections) {
    offsets.push_back(at);
    if (section.type != 8) at += section.data.size();
    name_offsets.push_back(names.size());
    names += section.name + '\0';
  }
  const std::uint64_t names_offset = at;
  const std::uint64_t name_table_name = names.size();
  names += std::string(".shstrtab") + '\0';
  const std::uint64_t section_table = names_offset + names.size();

  file =
      "\x7f"
      "ELF";
  file += static_cast<char>(wide ? 2 : 1);
  file += static_cast<char>(big_endian ? 2 : 1);
  file += std::string("\x01\0\0\0\0\0\0\0\0\0", 10);
  put(2, 2);                                   // e_type: executable
  put(40, 2);                                  // e_machine: ARM
  put(1, 4);                                   // e_version
  put(0, word);                                // e_entry
  put(segments != 0 ? header_size : 0, word);  // e_phoff
  put(section_table, word);                    // e_shoff
  put(0, 4);                                   // e_flags
  put(header_size, 2);
  put(segment_size, 2);
  put(segments, 2);
  put(wide ? 64 : 40, 2);
  put(sections.size() + 2, 2);
  put(sections.size() + 1, 2);  // e_shstrndx
  auto put_segment = [&](std::uint32_t type, std::uint64_t offset,
                         std::uint64_t address, std::uint64_t load_address,
                         std::uint64_t size) {
    put(type, 4);
    if (wide) put(4, 4);  // p_flags
    put(offset, word);
    put(address, word);
    put(load_address, word);
    put(size, word);       // p_filesz
    put(size, word);       // p_memsz
    if (!wide) put(4, 4);  // p_flags
    put(4, word);          // p_align
  };
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const ElfSection& section = sections[i];
    if (section.load_address == ~0U) continue;
    put_segment(1, offsets[i], section.address, section.load_address,
                section.data.size());
  }
  for (const ElfSegment& segment : more_segments) {
    const ElfSection& last = sections[segment.first + segment.count - 1];
    put_segment(segment.type, offsets[segment.first], segment.address,
                segment.load_address,
                offsets[segment.first + segment.count - 1] + last.data.size() -
                    offsets[segment.first]);
  }
  for (const ElfSection& section : sections) {
    if (section.type != 8) file += section.data;
  }
  file += names;
  auto put_section = [&](std::uint64_t name, std::uint32_t type,
                         std::uint64_t flags, std::uint64_t address,
                         std::uint64_t offset, std::uint64_t size) {
    put(name, 4);
    put(type, 4);
    put(flags, word);
    put(address, word);
    put(offset, word);
    put(size, word);
    put(0, 4);  // sh_link
    put(0, 4);  // sh_info
    put(1, word);
    put(0, word);
  };
  put_section(0, 0, 0, 0, 0, 0);
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const ElfSection& section = sections[i];
    put_section(name_offsets[i], section.type, section.flags, section.address,
                offsets[i], section.data.size());
  }
  put_section(name_table_name, 3, 0, 0, names_offset, names.size());
  return file;
}

// Firmware as a linker lays it out: code in flash, data whose run-time
// address is in RAM loaded right after the code's 16 bytes, and .bss.
std::string FlashElf(bool wide, bool big_endian) {
  return Elf(wide, big_endian,
             {{".text", 1, 0x08000000, Code + std::string(5, '\xff')},
              {".data", 1, 0x20000000, Data, 0x08000010},
              {".bss", 8, 0x20000004, std::string(64, '\0')}});
}

struct FormatCase {
  std::string name;
  std::string file;  // its name: the extension may say the format
  std::string content;
  std::vector<std::string> options;  // before --name and the paths
  std::string err;                   // the message, or the warnings
  std::string image = {};            // what it converts to, if it does
  std::string address = {};          // the header's, when it converts
};

void PrintTo(const FormatCase& c, std::ostream* out) { *out << c.name; }

std::string Refused(const std::string& file, const std::string& reason) {
  return "Unable to convert file " + file + " (" + reason + ")\n";
}

// A HEX row refused at this line for this reason.
FormatCase BadHex(std::string name, const std::string& content, int line,
                  const std::string& reason) {
  return {std::move(name),
          "fw.hex",
          content,
          {},
          Refused("fw.hex", "line " + std::to_string(line) + ": " + reason)};
}

FormatCase BadSRec(std::string name, const std::string& content, int line,
                   const std::string& reason) {
  return {std::move(name),
          "fw.s19",
          content,
          {},
          Refused("fw.s19", "line " + std::to_string(line) + ": " + reason)};
}

FormatCase BadTiTxt(std::string name, const std::string& content, int line,
                    const std::string& reason) {
  return {std::move(name),
          "fw.txt",
          content,
          {},
          Refused("fw.txt", "line " + std::to_string(line) + ": " + reason)};
}

FormatCase BadUf2(std::string name, const std::string& content, int block,
                  const std::string& reason) {
  return {std::move(name),
          "fw.uf2",
          content,
          {},
          Refused("fw.uf2", "block " + std::to_string(block) + ": " + reason)};
}

FormatCase BadElf(std::string name, const std::string& content,
                  const std::string& reason) {
  return {std::move(name), "fw.elf", content, {}, Refused("fw.elf", reason)};
}

const std::string GoodHex =
    HexFlash + Hex(0, 0, Code) + Hex(0, 0x10, Data) + HexEnd;
const std::string GoodSRec = SRec(0, 2, 0, "hdr") +
                             SRec(3, 4, 0x08000000, Code) +
                             SRec(3, 4, 0x08000010, Data) + SRec(5, 2, 2, "") +
                             SRec(7, 4, 0x08000000, "");

const std::string GoodTiTxt =
    "@08000000\n" + TiPairs(Code) + "@08000010\n" + TiPairs(Data) + "q\n";
const std::string GoodUf2 = Uf2(0x08000010, Data, 1, 2) +
                            Uf2(0x08000000, Code, 0, 2) +
                            Uf2(0x10000000, "boot", 0, 1, 0, 1);

// The refusals of a COFF file, whatever it was to be read as: each with
// the command that makes a file to convert of it.
std::string TiCoffRefused(const std::string& path) {
  return "it is TI COFF, which pelkaforge-image does not read: write Intel "
         "HEX of it with TI's hex utility (hex2000 --intel -o " +
         path + ".hex " + path + ", or hex430 for an MSP430) and convert that";
}
const std::string MicrochipCoffRefused =
    "it is Microchip COFF, which pelkaforge-image does not read: convert the "
    "Intel HEX file MPLAB writes beside it, or write one with mp2hex fw.cof";

const std::string CodeRecord = Hex(0, 0, Code);
const std::string CodeSRec = SRec(1, 2, 0, Code);

// The line with count characters at at (from its end when negative, before
// the line break) replaced by text; one character by default.
std::string Changed(const std::string& line, int at, const std::string& text,
                    std::size_t count = 1) {
  const std::size_t start = at < 0
                                ? line.size() - 1 + static_cast<std::size_t>(at)
                                : static_cast<std::size_t>(at);
  return std::string(line).replace(start, at < 0 ? 2 : count, text);
}

std::string WithCrLf(const std::string& text) {
  std::string crlf;
  for (char c : text)
    crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return crlf;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(c));
  return text;
}

const std::vector<FormatCase> FormatCases = {
    {"HexByExtension", "fw.hex", GoodHex, {}, "", FlashImage(), "0x08000000UL"},
    {"HexLowerCaseCrLf",
     "fw.IHX",
     WithCrLf(Lower(GoodHex)),
     {},
     "",
     FlashImage(),
     "0x08000000UL"},
    {"HexOutOfOrderWithStartAddress",
     "fw.ihex",
     HexFlash + Hex(0, 0x10, Data) + Hex(5, 0, Bytes({8, 0, 0, 1})) +
         Hex(0, 0, Code) + HexEnd,
     {},
     "",
     FlashImage(),
     "0x08000000UL"},
    // Segment addresses: 0x1000 << 4 + 0x20.
    {"HexSegmentAddress",
     "fw.hex",
     Hex(2, 0, Bytes({0x10, 0x00})) + Hex(0, 0x20, Code) + "\n" + HexEnd,
     {},
     "",
     Code + std::string(512 - Code.size(), '\xff'),
     "0x00010020UL"},
    {"HexByOption",
     "firmware.txt",
     GoodHex,
     {"--format", "ihex"},
     "",
     FlashImage(),
     "0x08000000UL"},
    {"SRecord", "fw.s19", GoodSRec, {}, "", FlashImage(), "0x08000000UL"},
    {"SRecordByOption",
     "fw.img",
     WithCrLf(GoodSRec),
     {"--format=srec"},
     "",
     FlashImage(),
     "0x08000000UL"},
    {"Elf32",
     "fw.elf",
     FlashElf(false, false),
     {},
     "",
     FlashImage(),
     "0x08000000UL"},
    {"Elf64BigEndian",
     "fw.axf",
     FlashElf(true, true),
     {},
     "",
     FlashImage(),
     "0x08000000UL"},

    // Each section where objcopy -O binary puts it: .data by the segment
    // that loads it; .tdata by its TLS segment, not the PT_LOAD that holds
    // it too; .rodata, whose bytes lie in the segment's but whose address
    // lies past it, at its own address.
    {"ElfSectionsByTheirSegments",
     "fw.elf",
     Elf(false, false,
         {{".text", 1, 0x08000000, Code},
          {".rodata", 1, 0x08000020, Data},
          {".tdata", 1, 0x20000000, "tls", ~0U, 0x402},
          {".data", 1, 0x20000010, Data, 0x08000040}},
         {{1, 0, 2, 0x08000000, 0x08000000},
          {1, 2, 1, 0x20000000, 0x08000030},
          {7, 2, 1, 0x20000000, 0x08000038}}),
     {},
     "",
     [] {
       std::string image(512, '\xff');
       image.replace(0, Code.size(), Code);
       image.replace(0x20, Data.size(), Data);
       image.replace(0x38, 3, "tls");
       image.replace(0x40, Data.size(), Data);
       return image;
     }(),
     "0x08000000UL"},
    // armlink's RAM data: its bytes after the code's in the one segment,
    // which does not hold its address. Placed where its bytes lie, as
    // Keil's own HEX has it, where objcopy spans to RAM.
    {"ElfWritableByItsBytes",
     "fw.axf",
     Elf(false, false,
         {{"ER_RO", 1, 0x08000000, Code},
          {"ER_RW", 1, 0x20000000, Data, ~0U, 3}},
         {{1, 0, 2, 0x08000000, 0x08000000}}),
     {},
     "",
     [] {
       std::string image(512, '\xff');
       image.replace(0, Code.size(), Code);
       image.replace(Code.size(), Data.size(), Data);
       return image;
     }(),
     "0x08000000UL"},
    // A section of no size, as arm-none-eabi-gcc's script leaves
    // .persistent a page past the data, stretches objcopy's image to it;
    // below the data, the image starts there.
    {"ElfStretchedToEmptySection",
     "fw.elf",
     Elf(false, false,
         {{".text", 1, 0x08000000, Code}, {".persistent", 1, 0x08000600, ""}}),
     {},
     "",
     Code + std::string(0x600 - Code.size(), '\xff'),
     "0x08000000UL"},
    {"ElfStretchedBelow",
     "fw.elf",
     Elf(false, false,
         {{".text", 1, 0x08000010, Code},
          {".marker", 1, 0x08000000, ""},
          {".noinit", 8, 0x07000000, ""}}),
     {},
     "",
     std::string(16, '\xff') + Code +
         std::string(512 - 16 - Code.size(), '\xff'),
     "0x08000000UL"},
    // No segment gives a load address while two are loaded (CodeWarrior's
    // files): every section at its own address.
    {"ElfWithoutLoadAddresses",
     "fw.abs.elf",
     Elf(true, true, {{".text", 1, 0x100, Code}, {".rodata", 1, 0x110, Data}},
         {{1, 0, 1, 0x100, 0}, {1, 1, 1, 0x110, 0}}),
     {},
     "",
     Code + std::string(16 - Code.size(), '\xff') + Data +
         std::string(512 - 20, '\xff'),
     "0x00000100UL"},

    BadHex("HexChecksum", HexFlash + Changed(CodeRecord, -2, "00"), 2,
           "wrong checksum 00, " + CodeRecord.substr(CodeRecord.size() - 3, 2) +
               " expected"),
    BadHex("HexNotHexDigit", HexFlash + Changed(CodeRecord, 16, "G"), 2,
           "column 17: not a hex digit"),
    BadHex("HexShort", HexFlash + Changed(CodeRecord, 9, "", 2) + HexEnd, 2,
           "shorter than its byte count"),
    BadHex("HexLong", HexFlash + Changed(CodeRecord, 9, "00", 0) + HexEnd, 2,
           "longer than its byte count"),
    BadHex("HexUnknownType", HexFlash + Hex(6, 0, "x") + HexEnd, 2,
           "unknown record type 06"),
    BadHex("HexEndWithData", HexFlash + Hex(1, 0, "x"), 2,
           "record type 01 with 1 bytes of data, not 0"),
    BadHex("HexRecordAfterEnd", GoodHex + Hex(0, 0x20, Data), 5,
           "a record after the end record (two files joined?)"),
    // What CCS C writes after the end record, which objcopy never reads.
    {"HexCommentsAfterEnd",
     "fw.hex",
     WithCrLf(GoodHex + ";PIC18F4550\n;CRC=1124  CREATED=\"24-sep.-23\"\n"),
     {},
     "",
     FlashImage(),
     "0x08000000UL"},
    BadHex("HexSameAddressTwice",
           HexFlash + Hex(0, 0, Code) + Hex(0, 0x0A, Data) + HexEnd, 3,
           "data for 0x0800000A, which an earlier line gave"),
    BadHex("HexBeyond32Bits",
           Hex(4, 0, Bytes({0xFF, 0xFF})) + Hex(0, 0xFFFE, Data) + HexEnd, 2,
           "data beyond 32-bit addresses"),
    BadHex("HexNotARecord", HexFlash + "S1130000\n" + HexEnd, 2,
           "not a record"),
    {"HexNoEnd",
     "fw.hex",
     HexFlash + Hex(0, 0, Code),
     {},
     Refused("fw.hex", "no end record")},
    {"HexNoData",
     "fw.hex",
     HexFlash + HexEnd,
     {},
     Refused("fw.hex", "no data")},
    {"HexSpanTooLarge",
     "fw.hex",
     GoodHex.substr(0, GoodHex.size() - HexEnd.size()) +
         Hex(4, 0, Bytes({0x1F, 0xFF})) + Hex(0, 0x7800, Data) + HexEnd,
     {},
     Refused("fw.hex",
             "its data spans 0x08000000 to 0x1FFF7803, more than 64 MiB: it "
             "lies at 0x08000000-0x08000013, 0x1FFF7800-0x1FFF7803, and "
             "--window FIRST-LAST keeps one region")},

    BadSRec("SRecChecksum", Changed(CodeSRec, -2, "00"), 1,
            "wrong checksum 00, " + CodeSRec.substr(CodeSRec.size() - 3, 2) +
                " expected"),
    BadSRec("SRecNotHexDigit", Changed(CodeSRec, 7, "x"), 1,
            "column 8: not a hex digit"),
    BadSRec("SRecShort", Changed(CodeSRec, 8, "", 2), 1,
            "shorter than its byte count"),
    BadSRec("SRecReservedType", SRec(4, 2, 0, "x"), 1,
            "unknown record type S4"),
    BadSRec("SRecCount", SRec(1, 2, 0, Code) + SRec(5, 2, 2, ""), 2,
            "count 2, but 1 data records before it"),
    BadSRec("SRecRecordAfterEnd", GoodSRec + SRec(1, 2, 0, Data), 6,
            "a record after the end record (two files joined?)"),
    BadSRec(
        "SRecSameAddressTwice",
        SRec(1, 2, 0x100, Code) + SRec(1, 2, 0x104, Data) + SRec(9, 2, 0, ""),
        2, "data for 0x00000104, which an earlier line gave"),
    {"SRecNoEnd",
     "fw.s19",
     SRec(1, 2, 0, Code),
     {},
     Refused("fw.s19", "no end record")},

    BadElf("ElfTruncatedHeader", FlashElf(false, false).substr(0, 40),
           "truncated ELF header"),
    BadElf("ElfJustItsMagic",
           "\x7f"
           "ELF",
           "truncated ELF header"),
    BadElf("ElfSectionTableOutside",
           FlashElf(false, false).substr(0, FlashElf(false, false).size() - 1),
           "its section header table lies outside the file"),
    [] {
      // .data's offset pointed far past the end of the file.
      std::string elf = FlashElf(false, false);
      const std::size_t table = elf.size() - 5 * 40;
      elf.replace(table + 2 * 40 + 16, 4, Bytes({0, 0, 0, 1}));
      return BadElf("ElfSectionOutside", elf,
                    "section .data lies outside the file");
    }(),
    BadElf("ElfNothingToLoad",
           Elf(false, false, {{".bss", 8, 0x20000000, std::string(8, '\0')}}),
           "no data"),
    BadElf("ElfBeyond32Bits",
           Elf(true, false, {{".text", 1, 0x100000000, Code}}),
           "section .text lies beyond 32-bit addresses"),
    BadElf("ElfSectionsOverlap",
           Elf(false, true,
               {{".text", 1, 0x1000, Code}, {".rodata", 1, 0x1004, Data}}),
           "section .rodata gives data for 0x00001004, which another "
           "section gave"),
    {"ElfByOptionNotElf",
     "fw.bin",
     GoodHex,
     {"--format", "elf"},
     Refused("fw.bin", "not an ELF file")},

    {"SRecordAsCodeWarriorNamesIt",
     "fw.sx",
     GoodSRec,
     {},
     "",
     FlashImage(),
     "0x08000000UL"},
    {"ElfAsIarNamesIt",
     "fw.out",
     FlashElf(false, false),
     {},
     "",
     FlashImage(),
     "0x08000000UL"},

    {"TiTxt", "fw.txt", GoodTiTxt, {}, "", FlashImage(), "0x08000000UL"},
    // As TI's tools write it: CR LF, lower-case addresses, a blank after
    // each byte, no line end after the q; the data runs on past 0xFFFF.
    {"TiTxtAsTiWritesIt",
     "fw.TXT",
     WithCrLf("@fff8\n" + TiPairs(Code + Data) + "q"),
     {},
     "",
     Code + Data + std::string(512 - 15, '\xff'),
     "0x0000FFF8UL"},
    {"TiTxtByOption",
     "fw",
     GoodTiTxt,
     {"--format", "titxt"},
     "",
     FlashImage(),
     "0x08000000UL"},
    BadTiTxt("TiTxtDataFirst", TiPairs(Code) + "q\n", 1,
             "data before any @ address"),
    BadTiTxt("TiTxtByteOfThreeDigits", "@1000\n01 002 03\nq\n", 2,
             "column 4: a byte of 3 digits, not 2"),
    BadTiTxt("TiTxtByteOfOneDigit", "@1000\n01 2 03\nq\n", 2,
             "column 4: a byte of 1 digit, not 2"),
    BadTiTxt("TiTxtNotHex", "@1000\n01 0G\nq\n", 2,
             "column 5: not a hex digit"),
    BadTiTxt("TiTxtTextAfterQ", GoodTiTxt + "@2000\n", 6,
             "text after the q that ends it"),
    BadTiTxt("TiTxtSameAddressTwice",
             "@1000\n" + TiPairs(Code) + "@1008\n" + TiPairs(Data) + "q\n", 4,
             "data for 0x00001008, which an earlier line gave"),
    {"TiTxtWithoutQ",
     "fw.txt",
     "@1000\n" + TiPairs(Code),
     {},
     Refused("fw.txt", "no q at its end")},
    BadTiTxt("TiTxtAddressOfNineDigits",
             "@123456789\n" + TiPairs(Code) + "q\n", 1,
             "column 2: an address of 1 to 8 hex digits after '@'"),
    // A line's bytes are held in one record's room, which must not overflow.
    BadTiTxt("TiTxtLineOf256Bytes",
             "@1000\n" + TiPairs(std::string(256, '\x5a')) + "q\n", 2,
             "more than 255 bytes in one line"),
    // srec_cat wraps such data round to address 0.
    BadTiTxt("TiTxtBeyond32Bits", "@FFFFFFF8\n" + TiPairs(Code) + "q\n", 2,
             "data beyond 32-bit addresses"),

    // Blocks in any order; one flagged "not main flash" is passed over.
    {"Uf2", "fw.uf2", GoodUf2, {}, "", FlashImage(), "0x08000000UL"},
    // Pico SDK 2 adds one block of another family, numbered 0 of 2, to the
    // files it makes for an RP2350.
    {"Uf2TwoFamilies",
     "fw.uf2",
     Uf2(0x10FFFF00, Code, 0, 2, 0xE48BFF57) + GoodUf2,
     {},
     Refused("fw.uf2",
             "it holds 2 UF2 families: 0xE48BFF57 (1 block at "
             "0x10FFFF00-0x10FFFF0A), 0xE48BFF59 (2 blocks at "
             "0x08000000-0x08000013); --uf2-family 0xE48BFF59 keeps one")},
    {"Uf2FamilyPicked",
     "fw.uf2",
     Uf2(0x10FFFF00, Code, 0, 2, 0xE48BFF57) + GoodUf2,
     {"--uf2-family", "0xe48bff59"},
     "",
     FlashImage(),
     "0x08000000UL"},
    {"Uf2NotWholeBlocks",
     "fw.uf2",
     GoodUf2 + "x",
     {},
     Refused("fw.uf2", "not of whole 512-byte UF2 blocks")},
    BadUf2("Uf2WithoutEndMagic",
           GoodUf2.substr(0, 1020) + "oops" + GoodUf2.substr(1024), 1,
           "not a UF2 block (its magic numbers)"),
    BadUf2("Uf2NumberNotBelowCount", Uf2(0x1000, Code, 2, 2), 0,
           "its number is not below its count"),
    BadUf2("Uf2TwoCounts", Uf2(0x1000, Code, 0, 2) + Uf2(0x1100, Data, 1, 3), 1,
           "its count differs from its family's other blocks'"),
    BadUf2("Uf2SameAddressTwice",
           Uf2(0x1000, Code, 0, 2) + Uf2(0x1004, Data, 1, 2), 1,
           "data for 0x00001004, which an earlier block gave"),
    BadUf2("Uf2FileContainer", Uf2(0x1000, Code, 0, 1, 0, 0x1000), 0,
           "part of a file container, not of a flash image"),
    BadUf2("Uf2PayloadOver476",
           Uf2(0x1000, Code, 0, 1).replace(16, 4, Bytes({0xDD, 1, 0, 0})), 0,
           "a payload of more than 476 bytes"),
    BadUf2("Uf2Beyond32Bits", Uf2(0xFFFFFFF8, Code, 0, 1), 0,
           "data beyond 32-bit addresses"),
    // The families are counted in a table of eight, which must not overflow.
    {"Uf2NineFamilies",
     "fw.uf2",
     [] {
       std::string blocks;
       for (unsigned i = 0; i < 9; ++i) {
         blocks += Uf2(0x1000 * i, Code, 0, 1, 0x100 + i);
       }
       return blocks;
     }(),
     {},
     Refused("fw.uf2", "more than 8 UF2 families")},
    {"Uf2FamilyAbsent",
     "fw.uf2",
     GoodUf2,
     {"--uf2-family", "0x12345678"},
     Refused("fw.uf2", "no block of UF2 family 0x12345678, only of "
                       "0xE48BFF59")},
    // Blocks not for the main flash give no family at all.
    {"Uf2NotMainFlashOnly",
     "fw.uf2",
     Uf2(0x1000, Code, 0, 1, 0, 1),
     {},
     Refused("fw.uf2", "no data")},

    // Only the data between two addresses, cut from records as they run.
    {"HexWindow",
     "fw.hex",
     GoodHex,
     {"--window", "0x08000002-0x08000011"},
     "",
     Code.substr(2) + std::string(5, '\xff') + Data.substr(0, 2) +
         std::string(512 - 16, '\xff'),
     "0x08000002UL"},
    {"ElfWindow",
     "fw.elf",
     FlashElf(false, false),
     {"--window=134217744-134217747"},
     "",
     Data + std::string(508, '\xff'),
     "0x08000010UL"},
    {"WindowWithoutData",
     "fw.hex",
     GoodHex,
     {"--window", "0x0-0xFFFF"},
     Refused("fw.hex", "no data from 0x00000000 to 0x0000FFFF")},
    // A PIC's configuration words far above its program.
    {"HexMostlyFill",
     "fw.hex",
     Hex(0, 0, Code) + Hex(4, 0, Bytes({0, 0x30})) + Hex(0, 0, Data) + HexEnd,
     {},
     "fw.hex is mostly fill: its 15 bytes of data lie at "
     "0x00000000-0x0000000A, 0x00300000-0x00300003, in an image of 3146240 "
     "bytes filled with 0xFF between them; --window FIRST-LAST keeps the "
     "data between two addresses\n",
     Code + std::string(0x300000 - Code.size(), '\xff') + Data +
         std::string(508, '\xff'),
     "0x00000000UL"},
    // 64 KiB between the data is not yet much; the last block's padding is
    // not between.
    {"HexFillOf64KiB",
     "fw.hex",
     Hex(0, 0, Code) + Hex(4, 0, Bytes({0, 1})) + Hex(0, 0x0B, Data) + HexEnd,
     {},
     "",
     Code + std::string(0x10000, '\xff') + Data +
         std::string(0x200 - 0xF, '\xff'),
     "0x00000000UL"},

    {"TiCoff", "fw.out", TiCoff, {}, Refused("fw.out", TiCoffRefused("fw.out"))},
    {"MicrochipCoffAsElf",
     "fw.cof",
     MicrochipCoff,
     {"--format", "elf"},
     Refused("fw.cof", MicrochipCoffRefused)},
    {"TiCoffAsBin", "fw.bin", TiCoff, {}, Refused("fw.bin", TiCoffRefused("fw.bin"))},
    // Its block's record after the address record: no reader of HEX reads
    // it, whatever the extension.
    {"UniversalHex",
     "fw.bin",
     Hex(4, 0, std::string("\0\0", 2)) + Hex(0x0A, 0, "\x99\x01\xC0\xDE") +
         GoodHex,
     {},
     Refused("fw.bin",
             "it is a micro:bit Universal Hex, an image for each board, which "
             "pelkaforge-image does not read: convert the Intel HEX file of "
             "the one board, V1 or V2, that the micro:bit's editors also "
             "write")},

    // Taken as raw by its extension, a file of another format is refused;
    // asked for as raw bytes, it is converted so.
    {"HexAsBin",
     "fw.bin",
     GoodHex,
     {},
     Refused("fw.bin",
             "it looks like Intel HEX: --format ihex reads it, --format bin "
             "takes it as raw bytes")},
    {"SRecAsBin",
     "fw",
     GoodSRec,
     {},
     Refused("fw",
             "it looks like S-record: --format srec reads it, --format bin "
             "takes it as raw bytes")},
    {"ElfAsBin",
     "fw.img",
     FlashElf(false, false),
     {},
     Refused("fw.img",
             "it looks like ELF: --format elf reads it, --format bin takes "
             "it as raw bytes")},
    {"TiTxtAsBin",
     "fw.bin",
     GoodTiTxt,
     {},
     Refused("fw.bin",
             "it looks like TI-TXT: --format titxt reads it, --format bin "
             "takes it as raw bytes")},
    {"Uf2AsBin",
     "fw.bin",
     GoodUf2,
     {},
     Refused("fw.bin",
             "it looks like UF2: --format uf2 reads it, --format bin takes "
             "it as raw bytes")},
    {"HexWithBlankFirstLineAsBin",
     "fw.bin",
     "\r\n" + GoodHex,
     {},
     Refused("fw.bin",
             "it looks like Intel HEX: --format ihex reads it, --format bin "
             "takes it as raw bytes")},
    {"HexEndedByCtrlZ",
     "fw.hex",
     GoodHex + "  \t\n\x1a",
     {},
     "",
     FlashImage(),
     "0x08000000UL"},
    // (Blank lines make it whole blocks: no warning of padding.)
    {"HexAsBinAsked",
     "fw.bin",
     GoodHex + std::string(512 - GoodHex.size(), '\n'),
     {"--format", "bin"},
     "",
     GoodHex + std::string(512 - GoodHex.size(), '\n'),
     ""},
};

class FormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatTest, ConvertsByAddressOrRefusesWithNothingWritten) {
  const FormatCase& c = GetParam();
  TempDir directory;
  const fs::path work = directory.work();
  WriteBytes(work / c.file, c.content);
  std::vector<std::string> arguments = c.options;
  for (const char* word : {"--name", "img", "--header", "img.h"}) {
    arguments.emplace_back(word);
  }
  arguments.insert(arguments.end(), {c.file, "img.c"});
  RunOptions options;
  options.image_step = true;

  const RunResult result = RunTool(directory, arguments, options);

  EXPECT_EQ(result.err, c.err);
  EXPECT_EQ(result.status, c.image.empty() ? 1 : 0);
  EXPECT_TRUE(FileHolds(work / c.file, c.content));
  if (c.image.empty()) {
    EXPECT_FALSE(fs::exists(work / "img.c"));
    EXPECT_FALSE(fs::exists(work / "img.h"));
    return;
  }
  EXPECT_TRUE(FileHolds(
      work / "img.c", ExpectedSource(c.image, TextLineEnd(), "img", "img.h")));
  const std::string header = ReadBytes(work / "img.h");
  const std::string define = "#define img_address ";
  EXPECT_EQ(header.find(define + c.address) != std::string::npos,
            !c.address.empty())
      << header;
  EXPECT_EQ(header.find(define) != std::string::npos, !c.address.empty());
}

INSTANTIATE_TEST_SUITE_P(Files, FormatTest, ::testing::ValuesIn(FormatCases),
                         [](const ::testing::TestParamInfo<FormatCase>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace pelkaforge::testing
