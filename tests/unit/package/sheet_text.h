// Schematic text as KiCad writes it, for the packaging tests: sheet symbols in
// the KiCad 9 and the KiCad 6/7 form, a placed KiCad 6/7 symbol, and a small
// KiCad 9 schematic made of sheet symbols.  Names go in as they stand, so a
// backslash or a quote in one must already be escaped.
#pragma once
#include <string>
#include <vector>

namespace grixtest {

// A KiCad 9 sheet symbol as eeschema writes it, naming `file`.
inline std::string sheet9(const std::string& file) {
  return "\t(sheet\n\t\t(at 50.8 50.8)\n\t\t(size 38.1 20.32)\n"
         "\t\t(property \"Sheetname\" \"Stage\"\n\t\t\t(at 50.8 50.08 0)\n\t\t)\n"
         "\t\t(property \"Sheetfile\" \"" + file + "\"\n\t\t\t(at 50.8 71.7 0)\n"
         "\t\t\t(effects\n\t\t\t\t(font\n\t\t\t\t\t(size 1.27 1.27)\n\t\t\t\t)\n\t\t\t)\n\t\t)\n\t)\n";
}

// A KiCad 6/7 sheet symbol: the file is the property with field id 1, under
// the name the saving KiCad's language gave it.
inline std::string sheet6(const std::string& nameProp, const std::string& fileProp,
                          const std::string& file) {
  return "  (sheet (at 50.8 50.8) (size 38.1 20.32) (fields_autoplaced)\n"
         "    (stroke (width 0.1524) (type solid) (color 0 0 0 0))\n"
         "    (uuid 0c9a8d8d-6f33-4cd2-a2a1-4b3a1333aa01)\n"
         "    (property \"" + nameProp + "\" \"Stage\" (id 0) (at 50.8 50.08 0)\n"
         "      (effects (font (size 1.27 1.27)) (justify left bottom))\n    )\n"
         "    (property \"" + fileProp + "\" \"" + file + "\" (id 1) (at 50.8 71.7 0)\n"
         "      (effects (font (size 1.27 1.27)) (justify left top))\n    )\n  )\n";
}

// A placed symbol of KiCad 6/7: its value is also field id 1.
inline std::string symbol6(const std::string& value) {
  return "  (symbol (lib_id \"Device:R\") (at 96.52 101.6 0) (unit 1)\n"
         "    (property \"Reference\" \"R1\" (id 0) (at 99 100 0))\n"
         "    (property \"Value\" \"" + value + "\" (id 1) (at 99 103 0))\n  )\n";
}

// A small KiCad 9 schematic with one sheet symbol per entry of `refs`, in order.
inline std::string schematic9(const std::vector<std::string>& refs = {}) {
  std::string text = "(kicad_sch\n\t(version 20250114)\n\t(generator \"eeschema\")\n\t(paper \"A4\")\n";
  for (const std::string& r : refs) text += sheet9(r);
  return text + ")\n";
}

}  // namespace grixtest
