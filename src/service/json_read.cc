// Placeholder: replaced by the JSON string reader.
#include "service/json_read.h"

namespace grix {
std::string jsonValueOf(const std::string&, const std::string&) { return ""; }
std::string jsonString(const std::string&, size_t& pos) {
  ++pos;
  return "";
}
unsigned hex4(const std::string&, size_t) { return 0; }
}  // namespace grix
