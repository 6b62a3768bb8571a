// The three hand-made primitives of the protobuf binary wire format that the
// KiCad link needs: no protobuf library, no generated classes.
#pragma once
#include <cstdint>
#include <string>

namespace grix {

// Appends `value` as a base-128 varint (1 to 10 bytes).
void putVarint(std::string& out, uint64_t value);

// Appends one length-delimited field: key (field * 8 + 2), length, bytes.
void putBytes(std::string& out, int field, const std::string& bytes);

// A non-owning cursor over an encoded message.  The bytes it points into must
// stay alive and unchanged while it is used.
struct Reader {
  const unsigned char* pos;
  const unsigned char* end;

  // A reader over all of `bytes`.
  static Reader over(const std::string& bytes);

  // Reads one field.  False at the end and at the first malformed or
  // unsupported field (truncated or over-long varint, field 0, a length past
  // the end, wire types 3, 4, 6, 7); do not call again after false.  For wire
  // type 2 `value` is the field's bytes; for 0 it is one byte, the varint's low
  // eight bits; for 1 and 5 it is empty.
  bool next(int& field, int& wireType, std::string& value);
};

}  // namespace grix
