// Bytes as hex text, the form in which the tests, their peers and the peer
// scripts hand bytes to each other on command lines and in printed output.
// Header-only, so that peer programs can use it without the test library.
#pragma once
#include <string>

namespace grixtest {

// Two lower-case hex digits per byte, nothing in between; empty for no bytes.
inline std::string toHex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// The bytes of a hex text as the peer scripts print them: pairs of digits,
// "-" for no bytes.  A digit left over at the end is ignored.
inline std::string fromHex(const std::string& hex) {
  std::string out;
  if (hex == "-") return out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

}  // namespace grixtest
