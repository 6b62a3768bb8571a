// Scans arbitrary bytes as a sheet's text for its sub-sheet references, both
// the "Sheetfile" form and the older field-id-1 form of (sheet ...) forms, and
// checks that the cheap test for the older form never hides a reference.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "package/sheet_refs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  size_t total = 0;
  const std::vector<std::string> refs = grix::sheetReferences(text);
  for (const std::string& ref : refs) {
    // A reference is never empty and is made of bytes of the text itself.
    if (ref.empty()) __builtin_trap();
    total += ref.size();
  }
  // Each property is counted once, so the values cannot outgrow the text.
  if (total > text.size()) __builtin_trap();
  // A closed (id 1) form in front changes nothing but makes the id scan run:
  // skipping that scan on text without an (id form loses nothing.
  if (grix::sheetReferences("(id 1)" + text) != refs) __builtin_trap();
  (void)grix::isKicadSchematic(text);
  return 0;
}
