// The walk over a project's sheet hierarchy and the choice of the files to
// send: every KiCad schematic reachable from the root sheet, then the
// project's .kicad_pro and .kicad_dru files.
#pragma once
#include <sstream>
#include <string>
#include <vector>

#include "package/zip_writer.h"

namespace grix {

// `path` with "\" turned into "/", made weakly canonical (existing leading
// part resolved, the rest normalised lexically); falls back to the lexical
// normal form, then to the copy itself.  Never fails.
std::string canonical(const std::string& path);

// The sheet file names referenced by one sheet's text, in order of
// appearance: every "Sheetfile" property value, and the field-id-1 property of
// every (sheet ...) form as older KiCad versions wrote it.
std::vector<std::string> sheetReferences(const std::string& text);

// True when `text` is a KiCad schematic: after blanks it begins "(kicad_sch".
bool isKicadSchematic(const std::string& text);

// Walks the hierarchy from projectDir/rootSheet, adds the project files, and
// appends the listing to `report`.  Returns the members in archive order.
std::vector<ZipEntry> collectMembers(const std::string& projectDir, const std::string& rootSheet,
                                     std::ostringstream& report);

// collectMembers, then writeArchive into stem.zip.  False when nothing was
// found ("No schematic or project files found to submit.") or the archive
// could not be written; true when it was.
bool packageProject(const std::string& projectDir, const std::string& rootSheet,
                    const std::string& stem, std::ostringstream& report);

}  // namespace grix
