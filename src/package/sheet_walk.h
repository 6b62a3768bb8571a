// The choice of the files to send: every KiCad schematic reachable from the
// root sheet, then the project's .kicad_pro and .kicad_dru files, and a
// record of everything that was reached or seen but does not travel.
#pragma once
#include <string>
#include <vector>

#include "foundation/result.h"
#include "package/zip_writer.h"

namespace grix {

// Why a referenced sheet does not travel.
enum class SheetRefusal {
  Missing,       // no file of that name
  Unreadable,    // it exists but could not be opened or read
  NotRegular,    // a folder, a device, a pipe ...: never opened
  NotSchematic,  // its first bytes are not "(kicad_sch"
  TooLarge,      // 4 GiB or more: no zip member can hold it
};

// A referenced sheet that does not travel, by its resolved path.
struct RefusedSheet {
  std::string path;
  SheetRefusal why;
};

// A packed sheet that lies outside the project folder: it travels under a
// flat name, its file name, or "<stem>~<n><ext>" when another member already
// has that name.
struct OutsideSheet {
  std::string path;         // canonical path
  std::string archiveName;  // the name it travels under
};

// Why a .kicad_pro or .kicad_dru name of the project folder does not travel.
enum class ProjectFileRefusal {
  Link,               // a symbolic link: what it points at is not the project's
  NotRegular,         // a folder, a device, a pipe ...
  ResolvesElsewhere,  // its canonical path is not the name read
  SameFile,           // the same file (device and inode) as a member already taken
  Unreadable,         // it could not be examined
};

// A project file of the folder that does not travel.
struct LeftOutFile {
  std::string name;  // the name in the project folder
  ProjectFileRefusal why;
};

// A sheet referenced by a name that does not travel because the file it
// names travels under another (a hard link, or a link to another sheet): the
// file goes once.
struct SameFileSheet {
  std::string path;    // the name as referenced, its folders resolved
  std::string sentAs;  // the archive name of the member holding that file
};

// What travels and what does not, in the order found.
struct Listing {
  std::vector<ZipEntry> members;      // archive order; the root sheet first
  std::vector<OutsideSheet> outside;  // members that lie outside the project folder
  std::vector<RefusedSheet> refused;  // referenced sheets left out
  std::vector<LeftOutFile> leftOut;   // project files left out
  std::vector<SameFileSheet> sameFile;  // names of packed sheets that travel under another
};

// `path` made weakly canonical: the longest existing leading part resolved
// (links, ".", ".."), the rest normalised lexically, the trailing "/" of an
// existing folder dropped.  A backslash is an ordinary byte of a name, as it
// is on Linux.  When probing the file system fails (a permission error, a
// link loop) the lexical normal form alone, "." for an empty one.  Never
// fails.
std::string canonical(const std::string& path);

// Where a name written by KiCad points: canonical(path) when that exists or
// `path` holds no backslash; otherwise, since KiCad on Windows writes "\" as
// its separator, canonical of `path` with every "\" turned into "/".
std::string locate(const std::string& path);

// Walks the hierarchy depth first from projectDir/rootSheet (a rootSheet
// that is an absolute path is taken as it stands), the last reference of a
// sheet first, each file once (by device and inode), then takes the
// .kicad_pro and .kicad_dru files of the project folder itself.
//   Sheets: a reference that is an absolute path is taken as it stands, any
//   other relative to the referencing sheet's folder (see locate).  Only
//   regular files whose first bytes are "(kicad_sch" travel and are
//   followed; every other reference lands in `refused`.  Sheets inside the
//   project folder are named by their path below it, sheets outside by a
//   flat name (see OutsideSheet); no two members share a name.
//   Project files: only regular files that are no link and whose canonical
//   path is the name read; the others land in `leftOut`.  A project file
//   that a reference reached and refused as a sheet is still taken.
// Fails when the root sheet does not travel; the error text names it:
//   "the root sheet <path> does not exist" / "could not be read" /
//   "is not a KiCad schematic" / "is too large (4 GiB or more)" /
//   "lies outside the project folder <folder>".
// Nothing is written to disk.
Result<Listing> collectMembers(const std::string& projectDir, const std::string& rootSheet);

}  // namespace grix
