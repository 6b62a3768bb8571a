// Walks arbitrary bytes as a KiCad reply envelope, the way the API client
// reads one: the status message (field 2: code in 1, text in 2), the reply
// wrapper (field 3: payload in 2), then the GetOpenDocuments payload's
// documents (field 1) and their file names (field 4).
//
// Every walk runs over its own heap copy of exactly the bytes it is given, so
// AddressSanitizer flags a read even one byte past a value; a std::string
// would hide it in its terminating NUL and spare capacity.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "kicad/protobuf_wire.h"

namespace {

template <class OnField>
void walk(const std::string& bytes, OnField onField) {
  std::unique_ptr<unsigned char[]> copy(new unsigned char[bytes.size()]);
  if (!bytes.empty()) std::memcpy(copy.get(), bytes.data(), bytes.size());
  grix::Reader r{copy.get(), copy.get() + bytes.size()};
  int field = 0;
  int wireType = 0;
  std::string value;
  while (r.next(field, wireType, value)) {
    // What a true result promises: a field number, a known wire type, a value
    // shaped by it, and a cursor still inside the bytes.
    if (field == 0 || r.pos > r.end) __builtin_trap();
    if (wireType == 0 && value.size() != 1) __builtin_trap();
    if ((wireType == 1 || wireType == 5) && !value.empty()) __builtin_trap();
    if (wireType == 2 && value.size() > bytes.size()) __builtin_trap();
    if (wireType != 0 && wireType != 1 && wireType != 2 && wireType != 5) __builtin_trap();
    onField(field, value);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string envelope(reinterpret_cast<const char*>(data), size);
  int status = -1;
  std::string errorMessage;
  std::string replyPayload;
  walk(envelope, [&](int field, const std::string& value) {
    if (field == 2) {
      walk(value, [&](int f, const std::string& v) {
        if (f == 1 && !v.empty()) status = static_cast<unsigned char>(v[0]);
        if (f == 2) errorMessage = v;
      });
    } else if (field == 3) {
      walk(value, [&](int f, const std::string& v) {
        if (f == 2) replyPayload = v;
      });
    }
  });
  std::string documentSpec;
  std::string fileName;
  walk(replyPayload, [&](int field, const std::string& value) {
    if (field != 1) return;
    if (documentSpec.empty()) documentSpec = value;
    walk(value, [&](int f, const std::string& v) {
      if (f == 4 && !v.empty() && fileName.empty()) fileName = v;
    });
  });
  if (status < -1 || status > 255) __builtin_trap();
  return 0;
}
