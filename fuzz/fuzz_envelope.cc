// Feeds arbitrary bytes to the API client's readers of KiCad replies: the
// envelope (status, error text, command reply) and the GetOpenDocuments reply
// (document, file name, project), and walks them with the wire reader field by field,
// nested values included.
//
// Every walk runs over its own heap copy of exactly the bytes it is given, so
// AddressSanitizer flags a read even one byte past a value; a std::string
// would hide it in its terminating NUL and spare capacity.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "kicad/api_client.h"
#include "kicad/protobuf_wire.h"

namespace {

// Walks `bytes`, and `depth` levels of the length-delimited values inside as
// messages of their own.  Each level's values fit in its parent, so the work
// stays within depth times the input's size.
void walk(const std::string& bytes, int depth) {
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
    if (wireType == 2 && depth > 0) walk(value, depth - 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string envelope(reinterpret_cast<const char*>(data), size);
  // Envelope, reply wrapper, GetOpenDocuments reply, document, its fields.
  walk(envelope, 4);

  const grix::ApiReply reply = grix::readReply(envelope);
  if (reply.status < -1 || reply.status > 255) __builtin_trap();
  if (reply.errorMessage.size() > size || reply.payload.size() > size) __builtin_trap();

  // The client reads the command reply; the raw input reaches the reader directly.
  const std::string* payloads[] = {&reply.payload, &envelope};
  for (const std::string* payload : payloads) {
    const grix::OpenDocument document = grix::readOpenDocuments(*payload);
    const size_t most = payload->size();
    if (document.specifier.size() > most || document.fileName.size() > most) __builtin_trap();
    if (document.projectName.size() > most || document.projectPath.size() > most) __builtin_trap();
    // A name and a project come from a document; a project name only with its folder.
    if (document.specifier.empty() && !(document.fileName.empty() && document.projectPath.empty()))
      __builtin_trap();
    if (document.projectPath.empty() && !document.projectName.empty()) __builtin_trap();
  }
  return 0;
}
