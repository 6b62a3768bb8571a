// What one sheet's text tells the walk: whether it is a KiCad schematic at
// all, and which sheet files it references.  Both work on bytes, without
// decoding, and accept any input, well formed or not.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace grix {

// How many leading bytes of a file isKicadSchematic needs to see: blanks
// that KiCad never writes more of, then the word.
constexpr size_t kSchematicPrefixBytes = 4096;

// True when `prefix` (the start of a file; kSchematicPrefixBytes are enough)
// is a KiCad schematic: after blanks (space, tab, CR, LF) it begins
// "(kicad_sch".
bool isKicadSchematic(std::string_view prefix);

// The sheet file names referenced by one sheet's text, in order of
// appearance, escapes removed, empty values left out: the value after every
// quoted word "Sheetfile" (unless a line feed or ")" comes before the next
// quote), and the value of every property with (id 1) that is a direct child
// of a (sheet ...) form, as KiCad 6 and 7 wrote it under a localised name.  A
// property found both ways is given once.
std::vector<std::string> sheetReferences(std::string_view text);

}  // namespace grix
