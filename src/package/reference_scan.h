// Finding the "Sheetfile" references of a sheet while it is read through a
// fixed buffer, so that a sheet of any size costs a few MiB to walk, and
// telling whether the text may hold the KiCad 6/7 (id 1) form, which only a
// scan of the whole text can find (sheet_refs.h).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace grix {

// A "Sheetfile" value, escapes removed, and the offset of the quoted word it
// follows.
struct SheetfileHit {
  uint64_t at;
  std::string value;
};

// A quoted string's value from its bytes between the quotes: each backslash
// stands for the byte after it; a backslash that ends `raw` stands for itself.
std::string unescaped(std::string_view raw);

// Scans a text handed over piece by piece.  The rules are those of
// sheetReferences: the value after every quoted word "Sheetfile" unless a
// line feed or ")" comes before the next quote; empty values left out.
class ReferenceScan {
 public:
  // `text` holds the bytes from offset base() on: what the last call
  // returned it was not done with, then the bytes read since.  Returns how
  // many leading bytes of `text` it is done with; the caller drops those and
  // passes the rest again.  `atEnd`: the text ends with these bytes.  What is
  // kept is short (the last few bytes) except while a value is open.
  size_t scan(std::string_view text, bool atEnd);

  uint64_t base() const { return base_; }

  // True once some "(" followed by blanks and the atom "id" was seen.
  bool mayHoldIdForm() const { return idSeen_; }

  // The values found so far, in order of appearance.
  std::vector<SheetfileHit>& hits() { return hits_; }

 private:
  size_t scanSheetfile(std::string_view text, bool atEnd);
  size_t scanIdForm(std::string_view text, bool atEnd);

  uint64_t base_ = 0;      // offset of the text passed next
  uint64_t wordFrom_ = 0;  // where the search for the word goes on
  uint64_t idFrom_ = 0;    // where the search for an (id form goes on
  bool idSeen_ = false;
  std::vector<SheetfileHit> hits_;
};

}  // namespace grix
