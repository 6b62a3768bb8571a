// Scans arbitrary bytes as a sheet's text for its sub-sheet references, both
// the "Sheetfile" form and the older field-id-1 form of (sheet ...) forms, and
// checks that the cheap test for the older form never hides a reference and
// that the scan of a text in pieces finds what the scan of the whole finds.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "package/reference_scan.h"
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
  // The walk scans a sheet in pieces: any cut finds what the whole text gives.
  grix::ReferenceScan whole, pieces;
  whole.scan(text, true);
  const size_t piece = size == 0 ? 1 : 1 + data[0] % 64;
  std::string pending;
  size_t next = 0;
  do {
    pending += text.substr(next, piece);
    next = std::min(text.size(), next + piece);
    pending.erase(0, pieces.scan(pending, next == text.size()));
  } while (next < text.size());
  if (pieces.mayHoldIdForm() != whole.mayHoldIdForm() || pieces.hits().size() != whole.hits().size())
    __builtin_trap();
  for (size_t i = 0; i < whole.hits().size(); ++i)
    if (pieces.hits()[i].value != whole.hits()[i].value || pieces.hits()[i].at != whole.hits()[i].at)
      __builtin_trap();
  if (!whole.mayHoldIdForm() && refs.size() != whole.hits().size()) __builtin_trap();
  (void)grix::isKicadSchematic(text);
  return 0;
}
