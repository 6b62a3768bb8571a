// The protobuf wire primitives.  The reader checks every byte it takes
// against `end` before taking it, so no input can make it read outside its
// range; on anything it does not understand it simply stops.
#include "kicad/protobuf_wire.h"

namespace grix {

namespace {

// A varint is at most ten bytes for 64 bits; the tenth byte must end it.
constexpr int kMaxVarintBytes = 10;

// Reads one varint at `pos`; false when the bytes run out first or the
// varint is longer than ten bytes.
bool readVarint(const unsigned char*& pos, const unsigned char* end, uint64_t& out) {
  uint64_t value = 0;
  for (int i = 0; i < kMaxVarintBytes; ++i) {
    if (pos == end) return false;
    unsigned char byte = *pos++;
    value |= static_cast<uint64_t>(byte & 0x7F) << (7 * i);
    if ((byte & 0x80) == 0) {
      out = value;
      return true;
    }
  }
  return false;
}

}  // namespace

void putVarint(std::string& out, uint64_t value) {
  while (value >= 0x80) {
    out.push_back(static_cast<char>((value & 0x7F) | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<char>(value));
}

void putBytes(std::string& out, int field, const std::string& bytes) {
  putVarint(out, static_cast<uint64_t>(field) * 8 + 2);
  putVarint(out, bytes.size());
  out += bytes;
}

Reader Reader::over(const std::string& bytes) {
  auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  return Reader{p, p + bytes.size()};
}

bool Reader::next(int& field, int& wireType, std::string& value) {
  if (pos == end) return false;
  uint64_t key = 0;
  if (!readVarint(pos, end, key)) return false;
  field = static_cast<int>(static_cast<uint32_t>(key >> 3));
  wireType = static_cast<int>(key & 7);
  if (field == 0) return false;
  uint64_t number = 0;
  switch (wireType) {
    case 2: {
      if (!readVarint(pos, end, number)) return false;
      if (number > static_cast<uint64_t>(end - pos)) return false;
      value.assign(reinterpret_cast<const char*>(pos), static_cast<size_t>(number));
      pos += number;
      return true;
    }
    case 0:
      if (!readVarint(pos, end, number)) return false;
      value.assign(1, static_cast<char>(number & 0xFF));
      return true;
    case 1:
    case 5: {
      const long width = wireType == 1 ? 8 : 4;
      if (end - pos < width) return false;
      pos += width;
      value.clear();
      return true;
    }
    default:
      return false;
  }
}

}  // namespace grix
