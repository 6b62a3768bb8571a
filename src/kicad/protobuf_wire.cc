// Placeholder: replaced by the wire helpers.
#include "kicad/protobuf_wire.h"

namespace grix {
void putVarint(std::string&, uint64_t) {}
void putBytes(std::string&, int, const std::string&) {}
Reader Reader::over(const std::string& bytes) {
  auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  return Reader{p, p + bytes.size()};
}
bool Reader::next(int&, int&, std::string&) { return false; }
}  // namespace grix
