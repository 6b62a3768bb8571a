// Scans arbitrary bytes as a sheet's text for its sub-sheet references, both
// the "Sheetfile" form and the older field-id-1 form of (sheet ...) forms.
#include <cstddef>
#include <cstdint>
#include <string>

#include "package/sheet_refs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  size_t total = 0;
  for (const std::string& ref : grix::sheetReferences(text)) {
    // A reference is never empty and is made of bytes of the text itself.
    if (ref.empty()) __builtin_trap();
    total += ref.size();
  }
  // Each property is counted once, so the values cannot outgrow the text.
  if (total > text.size()) __builtin_trap();
  (void)grix::isKicadSchematic(text);
  return 0;
}
