// The walk over a project's sheet hierarchy and the choice of the files to
// send: every KiCad schematic reachable from the root sheet, then the
// project's .kicad_pro and .kicad_dru files.
#pragma once
#include <sstream>
#include <string>
#include <vector>

#include "package/zip_writer.h"

namespace grix {

// `path` with "\" turned into "/", made weakly canonical: the longest existing
// leading part resolved (links, ".", ".."), the rest normalised lexically, the
// trailing "/" of an existing folder dropped.  When probing the file system
// fails (a permission error, a link loop) the lexical normal form alone, "."
// for an empty one.  Never fails.
std::string canonical(const std::string& path);

// The sheet file names referenced by one sheet's text, in order of
// appearance, escapes removed, empty values left out: the value after every
// quoted word "Sheetfile" (unless a line feed or ")" comes before the next
// quote), and the value of every property with (id 1) that is a direct child
// of a (sheet ...) form, as KiCad 6 and 7 wrote it under a localised name.  A
// property found both ways is given once.
std::vector<std::string> sheetReferences(const std::string& text);

// True when `text` is a KiCad schematic: after blanks (space, tab, CR, LF) it
// begins "(kicad_sch".
bool isKicadSchematic(const std::string& text);

// Walks the hierarchy depth first from projectDir/rootSheet (the last
// reference of a sheet first, each sheet once by its lower-cased canonical
// path), then adds the .kicad_pro and .kicad_dru files of the project folder
// itself, and appends the listing to `report`:
//   "files to submit (N, sheet hierarchy followed):\n", up to 12 member names,
//   "  ... and K more\n"; the sheets outside the project folder (count, up to
//   4 paths); the reached files that were refused (count, every path); "\n".
// A reference that is an absolute path is taken as it stands, any other
// relative to the referencing sheet's folder.  Only KiCad schematics are
// packed and followed: a reached file that is not one (or not a regular file
// at all) is refused and listed.  Missing and unreadable files are skipped
// without a word.  Sheets inside the project folder are named by their path
// below it, sheets outside by their file name.  Returns the members in
// archive order, possibly none; nothing is written to disk.
std::vector<ZipEntry> collectMembers(const std::string& projectDir, const std::string& rootSheet,
                                     std::ostringstream& report);

// collectMembers, then writeArchive into stem.zip, with the outcome appended
// to `report`: "ARCHIVE WRITTEN\n  <path>\n  <N> files, <I> KB in, <A> KB
// archive\n" (whole KiB, rounded down), or the error text.  The error is
// "No schematic or project files found to submit." when nothing was found,
// otherwise "zip failed: " + writeArchive's reason.
Result<Archive> packageProject(const std::string& projectDir, const std::string& rootSheet,
                               const std::string& stem, std::ostringstream& report);

}  // namespace grix
