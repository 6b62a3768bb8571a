// What a sheet's text says to the walk: whether it is a KiCad schematic, and
// which sheet files it references, in both the current and the KiCad 6/7 form.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "package/reference_scan.h"
#include "package/sheet_refs.h"
#include "sheet_text.h"

namespace grix {
namespace {

using grixtest::sheet6;
using grixtest::sheet9;
using grixtest::symbol6;
using Refs = std::vector<std::string>;

struct RefCase {
  const char* what;
  std::string text;
  Refs refs;
};

TEST(SheetReferences, FindsTheFilesKicadWrites) {
  const std::string head = "(kicad_sch\n\t(version 20250114)\n\t(generator \"eeschema\")\n";
  const std::vector<RefCase> cases = {
      {"KiCad 9 sheets, in order of appearance",
       head + sheet9("b.kicad_sch") + sheet9("power/a.kicad_sch") + ")\n",
       {"b.kicad_sch", "power/a.kicad_sch"}},
      {"one file used by two sheet symbols is named twice",
       head + sheet9("s.kicad_sch") + sheet9("s.kicad_sch") + ")\n", {"s.kicad_sch", "s.kicad_sch"}},
      {"KiCad 6, English", "(kicad_sch (version 20211123)\n" + sheet6("Sheet name", "Sheet file", "old.kicad_sch") + ")",
       {"old.kicad_sch"}},
      {"KiCad 6, French", "(kicad_sch (version 20211123)\n" +
           sheet6("Nom de feuille", "Fichier de feuille", "ancien.kicad_sch") + ")",
       {"ancien.kicad_sch"}},
      {"KiCad 7 wrote Sheetfile with an id: taken once",
       "(kicad_sch (version 20230121)\n" + sheet6("Sheetname", "Sheetfile", "seven.kicad_sch") + ")",
       {"seven.kicad_sch"}},
      {"a symbol's (id 1) property is its value, not a sheet file",
       "(kicad_sch (version 20211123)\n" + symbol6("10k.kicad_sch") + ")", {}},
      {"lib_symbols properties with (id 1) do not count",
       "(kicad_sch (lib_symbols (symbol \"Device:R\" (property \"Value\" \"R.kicad_sch\" (id 1)))))", {}},
      {"the sheet name (id 0) is not a file",
       "(kicad_sch (sheet (property \"Sheet name\" \"n.kicad_sch\" (id 0))))", {}},
      {"a property of a form nested inside a sheet does not count",
       "(kicad_sch (sheet (pin \"IN\" input (property \"X\" \"p.kicad_sch\" (id 1)))))", {}},
      {"KiCad 6 and 9 sheets mixed keep text order",
       "(kicad_sch\n" + sheet9("nine.kicad_sch") + sheet6("Sheet name", "Sheet file", "six.kicad_sch") +
           sheet9("last.kicad_sch") + ")",
       {"nine.kicad_sch", "six.kicad_sch", "last.kicad_sch"}},
      {"parentheses and quotes inside strings are text",
       "(kicad_sch (text \"(sheet (property \\\"F\\\" \\\"evil.kicad_sch\\\" (id 1)))\")\n" +
           sheet6("Sheet name", "Sheet file", "we(ird) \\\"x\\\".kicad_sch") + ")",
       {"we(ird) \"x\".kicad_sch"}},
      {"KiCad 7 value on the next line: the word scan gives nothing, the id scan finds it",
       "(kicad_sch (sheet (property \"Sheetfile\"\n \"split.kicad_sch\" (id 1))))", {"split.kicad_sch"}},
      {"an empty KiCad 6 file name is ignored",
       "(kicad_sch (sheet (property \"Sheet file\" \"\" (id 1))))", {}},
      {"blanks between ( and id", "(kicad_sch (sheet (property \"F\" \"b.kicad_sch\" (\n\t id 1))))",
       {"b.kicad_sch"}},
      {"an id atom right before a string", "(kicad_sch (sheet (property \"F\" \"c.kicad_sch\" (id\"1\") (id 1))))",
       {"c.kicad_sch"}},
      {"idx is not id", "(kicad_sch (sheet (property \"F\" \"d.kicad_sch\" (idx 1))))", {}},
      {"an unclosed KiCad 6 property yields nothing",
       "(kicad_sch (sheet (property \"Sheet file\" \"cut.kicad_sch\" (id 1)", {}},
  };
  for (const RefCase& c : cases) EXPECT_EQ(sheetReferences(c.text), c.refs) << c.what;
}

TEST(SheetReferences, ByteScanForSheetfileKeepsItsRules) {
  const std::vector<RefCase> cases = {
      {"plain", "(property \"Sheetfile\" \"a.kicad_sch\")", {"a.kicad_sch"}},
      {"line feed before the value", "(property \"Sheetfile\"\n \"a.kicad_sch\")", {}},
      {"closing parenthesis before the value", "(property \"Sheetfile\") \"a.kicad_sch\"", {}},
      {"end of text after the word", "(property \"Sheetfile\"", {}},
      {"blanks and other bytes are skipped", "\"Sheetfile\" \t x \"a.kicad_sch\"", {"a.kicad_sch"}},
      {"escaped quote", "\"Sheetfile\" \"say \\\"hi\\\".kicad_sch\"", {"say \"hi\".kicad_sch"}},
      {"escaped backslash", "\"Sheetfile\" \"a\\\\b.kicad_sch\"", {"a\\b.kicad_sch"}},
      {"backslash n is the letter n", "\"Sheetfile\" \"a\\nb\"", {"anb"}},
      {"unterminated value runs to the end", "\"Sheetfile\" \"tail.kicad_sch", {"tail.kicad_sch"}},
      {"trailing backslash is itself", "\"Sheetfile\" \"ab\\", {"ab\\"}},
      {"empty value ignored", "\"Sheetfile\" \"\" \"Sheetfile\" \"b\"", {"b"}},
      {"word is case-sensitive and quoted", "\"sheetfile\" \"a\" Sheetfile \"b\" \"SheetFile\" \"c\"", {}},
      {"the value's search starts behind the word",
       "\"Sheetfile\"\"Sheetfile\" \"x\"", {"Sheetfile", "x"}},
      {"any form carrying the word counts",
       "(symbol (property \"Sheetfile\" \"sym.kicad_sch\"))", {"sym.kicad_sch"}},
      {"no text", "", {}},
  };
  for (const RefCase& c : cases) EXPECT_EQ(sheetReferences(c.text), c.refs) << c.what;
}

TEST(SheetReferences, DeepNestingIsHandledWithoutRecursion) {
  std::string deep = "(kicad_sch " + std::string(200000, '(') + "\"Sheetfile\" \"deep.kicad_sch\"" +
                     std::string(200000, ')') + ")";
  EXPECT_EQ(sheetReferences(deep), Refs{"deep.kicad_sch"});
  EXPECT_EQ(sheetReferences(std::string(100000, ')') + sheet6("N", "F", "x.kicad_sch")), Refs{"x.kicad_sch"});
}

// The scan the walk runs while it reads, handed `text` in pieces of `piece`
// bytes as the walk hands them: what it was not done with, then the next bytes.
std::pair<Refs, bool> scanInPieces(const std::string& text, size_t piece) {
  ReferenceScan scan;
  std::string pending;
  size_t next = 0;
  do {
    pending += text.substr(next, piece);
    next = std::min(text.size(), next + piece);
    pending.erase(0, scan.scan(pending, next == text.size()));
  } while (next < text.size());
  Refs refs;
  for (const SheetfileHit& h : scan.hits()) refs.push_back(h.value);
  return {refs, scan.mayHoldIdForm()};
}

TEST(ReferenceScan, FindsTheSameInPiecesOfAnySize) {
  const std::vector<std::pair<std::string, bool>> texts = {
      {"(kicad_sch\n" + sheet9("a.kicad_sch") + sheet9("sub/b.kicad_sch") + ")\n", false},
      {"\"Sheetfile\" \"say \\\"hi\\\".kicad_sch\" \"Sheetfile\"\n \"no\" \"Sheetfile\" \"\" \"Sheetfile\")", false},
      {"\"Sheetfile\"\"Sheetfile\" \"x\" \"Sheetfile\" \"tail\\", false},
      {"(\n\t id 1)", true},
      {"(uuid 1) (idx 2) (i d) \"(id\"", true},  // a quote ends an atom: the byte scan lets it through
      {"(kicad_sch (uuid x) (grid 1) (hide yes)) (  id", true},
      {"( i", false},
  };
  for (const auto& [text, idForm] : texts) {
    ReferenceScan whole;
    whole.scan(text, true);
    Refs expected;
    for (const SheetfileHit& h : whole.hits()) expected.push_back(h.value);
    EXPECT_EQ(whole.mayHoldIdForm(), idForm) << text;
    if (!idForm) {
      EXPECT_EQ(expected, sheetReferences(text)) << text;
    }
    for (size_t piece = 1; piece <= text.size(); ++piece)
      EXPECT_EQ(scanInPieces(text, piece), std::make_pair(expected, idForm)) << text << " in pieces of " << piece;
  }
}

TEST(IsKicadSchematic, LooksAtTheFirstWordAfterBlanks) {
  struct Case {
    std::string text;
    bool schematic;
  };
  const std::vector<Case> cases = {
      {"(kicad_sch\n\t(version 20250114)", true},
      {" \t\r\n (kicad_sch (version 20211123))", true},
      {"(kicad_sch", true},
      {"", false},
      {"   \n", false},
      {"(kicad_sc", false},
      {"(kicad_pcb (version 20241229))", false},
      {"(KICAD_SCH", false},
      {"( kicad_sch", false},
      {"\xEF\xBB\xBF(kicad_sch", false},
      {"\v(kicad_sch", false},
      {"-----BEGIN OPENSSH PRIVATE KEY-----\n(kicad_sch", false},
      {"{\"meta\": {\"filename\": \"a.kicad_pro\"}}", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isKicadSchematic(c.text), c.schematic) << "[" << c.text << "]";
}

}  // namespace
}  // namespace grix
