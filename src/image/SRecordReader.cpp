/*
 * Turns S-record lines into TextRecords with a meaning for ReadTextImage. ParseSRecord takes the
 * address width from the type digit and checks the length and checksum. InterpretSRecord counts
 * data records in the shared RecordContext so that a later S5 or S6 is checked against that count,
 * and it marks the end at S7, S8 or S9.
 */
#include "image/SRecordReader.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace pelkaforge {

namespace {

// The bytes of each type's address; S4 is reserved.
constexpr std::size_t AddressSizes[] = {2, 2, 3, 4, 0, 2, 3, 4, 3, 2};

bool InterpretSRecord(std::string_view line, RecordContext& context,
                      TextRecord& record, RecordMeaning& meaning,
                      Reason& reason) {
  if (context.ended) {
    // After the end, a line that does not parse is passed over; one that parses is refused.
    return !ParseSRecord(line, record, reason) || RefuseRecordAfterEnd(reason);
  }
  if (!ParseSRecord(line, record, reason)) return false;
  switch (record.type) {
    case 0:
      return true;
    case 1:
    case 2:
    case 3:
      ++context.data_records;
      meaning = {RecordMeaning::Kind::kData, record.address};
      return true;
    default:
      break;
  }
  // Only types 5 to 9 reach here, and counts and end records carry no data.
  if (record.size != 0) {
    std::snprintf(reason.data(), reason.size(),
                  "record type S%d with %lu bytes of data, not 0", record.type,
                  static_cast<unsigned long>(record.size));
    return false;
  }
  if (record.type >= 7) {
    meaning.kind = RecordMeaning::Kind::kEnd;
    return true;
  }
  // For S5 and S6 the address field holds the count: an S5 with address 3 passes only after three
  // S1, S2 or S3 records.
  if (record.address != context.data_records) {
    std::snprintf(reason.data(), reason.size(),
                  "count %lu, but %lu data records before it",
                  static_cast<unsigned long>(record.address),
                  context.data_records);
    return false;
  }
  return true;
}

}  // namespace

bool ParseSRecord(std::string_view line, TextRecord& record, Reason& reason) {
  if (line.size() < 2 || line[0] != 'S' || line[1] < '0' || line[1] > '9') {
    std::snprintf(reason.data(), reason.size(), "not a record");
    return false;
  }
  record.type = line[1] - '0';
  const std::size_t address_size = AddressSizes[record.type];
  if (address_size == 0) {
    std::snprintf(reason.data(), reason.size(), "unknown record type S4");
    return false;
  }
  std::string_view digits = line;
  digits.remove_prefix(2);
  // The count covers the address, the data and the checksum.
  std::uint8_t bytes[MaxRecordBytes] = {};
  std::size_t count = 0;
  // Column 3 is the first digit after the type. The 1 is the checksum byte the count also covers,
  // so bytes[count] is the checksum and bytes[0] is the count.
  if (!DecodeRecord(digits, 3, 1, bytes, count, reason)) return false;
  if (count < address_size + 1) {
    std::snprintf(reason.data(), reason.size(),
                  "byte count %lu leaves no room for the address",
                  static_cast<unsigned long>(count));
    return false;
  }
  unsigned sum = 0;
  for (std::size_t i = 0; i < count; ++i) sum += bytes[i];
  // The ones' complement of the sum's low byte: a sum of 0x1F4 expects 0x0B.
  const unsigned checksum = ~sum & 0xFF;
  if (bytes[count] != checksum) {
    std::snprintf(reason.data(), reason.size(),
                  "wrong checksum %02X, %02X expected", bytes[count], checksum);
    return false;
  }
  record.address = 0;
  for (std::size_t i = 1; i <= address_size; ++i) {
    record.address = record.address << 8 | bytes[i];
  }
  // An S1 with count 5 holds 2 address bytes, 1 checksum byte and 2 data bytes.
  record.size = count - address_size - 1;
  std::memcpy(record.data.data(), bytes + 1 + address_size, record.size);
  return true;
}

Failure ReadSRecords(const ImageFile& file, const AddressWindow& window,
                     AddressImage& image) {
  return ReadTextImage(file, {InterpretSRecord, "no end record"}, window,
                       image);
}

}  // namespace pelkaforge
