// From the open schematic to its KiCad project.  Three sources, in order of
// trust: the project KiCad sends with the document (newer builds), the
// project folder KiCad gives its plugins in KIPRJMOD, and the open projects
// listed in KiCad's own per-user "kicad.json".  Everything here returns what
// it found; the words for the report are the driver's.
#pragma once
#include <string>
#include <vector>

namespace grix {

// The nearest directory name above the running executable that is digits and
// dots with at least one dot (such as "9.0"); empty when none.
std::string kicadDataVersion();

// The same rule applied to a given executable path.
std::string kicadDataVersionOf(const std::string& exePath);

// True when `name` is such a version folder name: digits and dots, one dot
// at least.
bool isDataVersion(const std::string& name);

// Orders folder names as KiCad's versions: names that are data versions come
// after all others and compare by their numeric parts ("10.0" after "9.0",
// "9.0.1" after "9.0"); other names, and versions equal in number ("9.0" and
// "9.00"), compare byte-wise.  True when `a` comes before `b`.
bool versionBefore(const std::string& a, const std::string& b);

// configBase() + "/kicad/" + version + "/kicad.json" (not checked to exist);
// for an empty version, the readable configBase()/kicad/*/kicad.json whose
// folder is last in versionBefore's order.  Empty when there is no base or
// no candidate.
std::string kicadSettingsPath(const std::string& version);

// The strings of the array after the first quoted "open_projects" key, in
// order, JSON escapes decoded.  Empty when the key or the "[" is missing.
std::vector<std::string> readOpenProjects(const std::string& settingsText);

// How a project was chosen.
enum class ChosenBy {
  kNothing,      // no source named one
  kDocument,     // the project KiCad sent with the document
  kKiprjmod,     // a .kicad_pro named like the schematic in KIPRJMOD
  kStem,         // an open project in kicad.json named like the schematic
  kOnlyOneOpen,  // the only open project in kicad.json, whatever its name
};

struct ProjectChoice {
  std::string projectFile;  // empty for kNothing
  ChosenBy by = ChosenBy::kNothing;
  bool found() const { return by != ChosenBy::kNothing; }
};

// Among the open projects of kicad.json: the first whose stem equals the
// schematic's (ASCII case ignored), kStem; else the only project, kOnlyOneOpen;
// else nothing.  An empty entry counts as none.
ProjectChoice matchProject(const std::string& fileName, const std::vector<std::string>& projects);

// What a look into a project folder found.
enum class FolderLook {
  kFound,      // projectFile is a regular file named `stem`.kicad_pro in it
  kNoFolder,   // the folder does not exist (or is no folder)
  kNoProject,  // it holds no such file
};

struct FolderProject {
  std::string folder;  // as given
  std::string stem;    // the project name looked for
  FolderLook look = FolderLook::kNoFolder;
  std::string projectFile;  // folder + "/" + the file's name, when kFound
};

// Looks for `stem`.kicad_pro in `folder`: that exact name first, else the
// byte-wise first file whose name equals it with ASCII case ignored.
FolderProject projectInFolder(const std::string& folder, const std::string& stem);

// What the resolution starts from.
struct ProjectSources {
  std::string fileName;     // the open schematic, as KiCad named it
  std::string projectName;  // the document's project, as KiCad sent it (may be empty)
  std::string projectPath;  //   and its folder (empty when KiCad sent none)
  std::string kiprjmod;     // KIPRJMOD, empty when unset
  std::string exePath;      // the running executable, for the data version
};

// What the resolution looked at, in order, and what it chose.  A source is
// looked at only while no earlier one decided.
struct Resolution {
  bool lookedAtDocument = false;  // KiCad sent a project folder with the document
  FolderProject document;         // its project: the name sent, else the schematic's stem
  bool lookedAtKiprjmod = false;  // KIPRJMOD was set and looked at
  FolderProject kiprjmod;         // a project named like the schematic in it
  bool lookedAtSettings = false;  // kicad.json was looked for
  std::string dataVersion;        // empty when undetermined
  std::string settingsPath;       // empty when unresolved
  bool settingsRead = false;      // kicad.json was read
  std::vector<std::string> openProjects;
  ProjectChoice choice;
};

// Runs the three sources in order until one names the project.
Resolution resolveProject(const ProjectSources& sources);

}  // namespace grix
