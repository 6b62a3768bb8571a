// The three records of the zip subset, written field by field in APPNOTE's
// order.  The writers take any sink with put16/put32, so that a counting
// sink pins each record's length at compile time.
#pragma once
#include <cstddef>
#include <cstdint>

#include "package/zip_writer.h"

namespace grix::zipfmt {

using grix::put16;
using grix::put32;

constexpr uint16_t kVersion = 20;       // 2.0, MS-DOS attribute layout
constexpr uint16_t kFlagUtf8 = 0x0800;  // bit 11: the name is UTF-8
constexpr uint16_t kDate1980 = 0x0021;  // 1 January 1980; the time is 0
constexpr size_t kLocalHeaderSize = 30;
constexpr size_t kCentralHeaderSize = 46;
constexpr size_t kEndRecordSize = 22;
constexpr size_t kLocalMethodAt = 8;  // method, then time and date, then CRC and both sizes
constexpr size_t kLocalCrcAt = 14;

// The header fields that differ between members.
struct MemberFields {
  uint16_t flags = 0;
  uint16_t method = 0;  // 0 stored, 8 deflated
  uint32_t crc = 0;
  uint32_t compressedSize = 0;
  uint32_t size = 0;
  uint16_t nameLength = 0;
  uint32_t offset = 0;  // of the local header
};

// A sink that only counts.
struct ByteCount {
  size_t bytes = 0;
};
constexpr void put16(ByteCount& count, uint16_t) { count.bytes += 2; }
constexpr void put32(ByteCount& count, uint32_t) { count.bytes += 4; }

// From "version needed to extract" to "extra field length", the local and
// the central header carry the same fields.
template <class Out>
constexpr void sharedFields(Out& out, const MemberFields& m) {
  put16(out, kVersion);  // needed to extract
  put16(out, m.flags);
  put16(out, m.method);
  put16(out, 0);  // time
  put16(out, kDate1980);
  put32(out, m.crc);
  put32(out, m.compressedSize);
  put32(out, m.size);
  put16(out, m.nameLength);
  put16(out, 0);  // extra field length
}

template <class Out>
constexpr void localHeader(Out& out, const MemberFields& m) {
  put32(out, 0x04034B50);
  sharedFields(out, m);
}

template <class Out>
constexpr void centralHeader(Out& out, const MemberFields& m) {
  put32(out, 0x02014B50);
  put16(out, kVersion);  // made by
  sharedFields(out, m);
  put16(out, 0);  // comment length
  put16(out, 0);  // disk number start
  put16(out, 0);  // internal attributes
  put32(out, 0);  // external attributes
  put32(out, m.offset);
}

template <class Out>
constexpr void endRecord(Out& out, uint16_t count, uint32_t centralSize, uint32_t centralOffset) {
  put32(out, 0x06054B50);
  put16(out, 0);  // this disk
  put16(out, 0);  // disk of the central directory
  put16(out, count);
  put16(out, count);
  put32(out, centralSize);
  put32(out, centralOffset);
  put16(out, 0);  // comment length
}

constexpr size_t counted(auto write) {
  ByteCount count;
  write(count);
  return count.bytes;
}
static_assert(counted([](ByteCount& c) { localHeader(c, MemberFields{}); }) == kLocalHeaderSize);
static_assert(counted([](ByteCount& c) { centralHeader(c, MemberFields{}); }) == kCentralHeaderSize);
static_assert(counted([](ByteCount& c) { endRecord(c, 0, 0, 0); }) == kEndRecordSize);

}  // namespace grix::zipfmt
