/*
 * Turns Intel HEX lines into TextRecords with a meaning for ReadTextImage, which reads the file
 * through InterpretIntelHex. ParseIntelHexRecord checks each line's shape and checksum.
 * InterpretIntelHex keeps the segment and linear bases in the shared RecordContext, so a data
 * record's address depends on the 02 and 04 records before it.
 */
#include "image/IntelHexReader.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace pelkaforge {

namespace {

// The data bytes each type of record other than data must have.
bool HasLength(const TextRecord& record, std::size_t size, Reason& reason) {
  if (record.size == size) return true;
  std::snprintf(reason.data(), reason.size(),
                "record type %02X with %lu bytes of data, not %lu", record.type,
                static_cast<unsigned long>(record.size),
                static_cast<unsigned long>(size));
  return false;
}

std::uint64_t Value16(const TextRecord& record) {
  // The two data bytes read big-endian: 12 34 gives 0x1234.
  return static_cast<std::uint64_t>(record.data[0]) << 8 | record.data[1];
}

bool InterpretIntelHex(std::string_view line, RecordContext& context,
                       TextRecord& record, RecordMeaning& meaning,
                       Reason& reason) {
  // After the end record, objcopy reads no more: CCS C writes comments
  // there (";PIC18F4550").
  if (context.ended) {
    // After the end, a line that does not parse is accepted and passed over; one that parses is
    // refused as a record after the end.
    return !ParseIntelHexRecord(line, record, reason) ||
           RefuseRecordAfterEnd(reason);
  }
  if (!ParseIntelHexRecord(line, record, reason)) return false;
  switch (record.type) {
    case 0x00:
      // As objcopy reads it: both bases added, never wrapping at 64 KiB.
      meaning = {RecordMeaning::Kind::kData,
                 context.linear_base + context.segment_base + record.address};
      return true;
    case 0x01:
      meaning.kind = RecordMeaning::Kind::kEnd;
      return HasLength(record, 0, reason);
    case 0x02:
      if (!HasLength(record, 2, reason)) return false;
      // A segment value of 0x1234 gives a base of 0x12340.
      context.segment_base = Value16(record) << 4;
      return true;
    case 0x04:
      if (!HasLength(record, 2, reason)) return false;
      // A linear value of 0x0800 gives a base of 0x08000000.
      context.linear_base = Value16(record) << 16;
      return true;
    case 0x03:
    case 0x05:
      // Start addresses only have their length checked and move no base.
      return HasLength(record, 4, reason);
    default:
      std::snprintf(reason.data(), reason.size(), "unknown record type %02X",
                    record.type);
      return false;
  }
}

}  // namespace

bool ParseIntelHexRecord(std::string_view line, TextRecord& record,
                         Reason& reason) {
  if (line.front() != ':') {
    std::snprintf(reason.data(), reason.size(), "not a record");
    return false;
  }
  std::string_view digits = line;
  digits.remove_prefix(1);
  // Count, address, type and checksum around the data.
  std::uint8_t bytes[MaxRecordBytes] = {};
  std::size_t count = 0;
  // Column 2 is the first digit after the colon. The five bytes around the data are the count, two
  // address bytes, the type and the checksum, so bytes[count + 4] is the checksum.
  if (!DecodeRecord(digits, 2, 5, bytes, count, reason)) return false;
  unsigned sum = 0;
  for (std::size_t i = 0; i < count + 4; ++i) sum += bytes[i];
  // The two's complement of the sum's low byte: a sum of 0x1F4 expects 0x0C, and the outer % turns
  // 0x100 into 0.
  const unsigned checksum = (0x100 - sum % 0x100) % 0x100;
  if (bytes[count + 4] != checksum) {
    std::snprintf(reason.data(), reason.size(),
                  "wrong checksum %02X, %02X expected", bytes[count + 4],
                  checksum);
    return false;
  }
  record.address = static_cast<std::uint32_t>(bytes[1] << 8 | bytes[2]);
  record.type = bytes[3];
  record.size = count;
  std::memcpy(record.data.data(), bytes + 4, count);
  return true;
}

Failure ReadIntelHex(const ImageFile& file, const AddressWindow& window,
                     AddressImage& image) {
  return ReadTextImage(file, {InterpretIntelHex, "no end record"}, window,
                       image);
}

}  // namespace pelkaforge
