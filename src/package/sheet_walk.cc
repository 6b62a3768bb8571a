// The choice of the files to send: a depth-first walk over the sheet
// hierarchy from the root sheet, then the project's .kicad_pro and .kicad_dru
// files, then the listing of what was chosen.
//
// The archive goes to a third party, so only KiCad schematics travel through
// sheet references: any other file that a (possibly downloaded) project points
// at is left out and named in the report.  Files that are not regular files
// (folders, devices, pipes) are never opened, so a reference to /dev/zero or
// to a FIFO cannot stall the run.  The visited keys are the lower-cased
// canonical paths, so two spellings of one file on a case-insensitive volume
// count once; they are kept in a hash set, so the walk stays linear however
// many sheets a project has.
#include "package/sheet_walk.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <unordered_set>

#include "foundation/files.h"
#include "foundation/text.h"

namespace fs = std::filesystem;

namespace grix {

namespace {

std::string slashed(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// The working collections of one collectMembers call.
struct Walk {
  std::string root;    // canonical project folder
  std::string prefix;  // lower(root) + "/"
  std::unordered_set<std::string> visited;  // lower(canonical path), sheets and project files
  std::vector<ZipEntry> members;
  std::vector<std::string> outside;  // packed sheets outside the project folder
  std::vector<std::string> skipped;  // reached files that are not KiCad schematics
};

// True the first time `path` (by its lower-cased form) is offered.
bool firstVisit(Walk& w, const std::string& path) { return w.visited.insert(lower(path)).second; }

// A reached file that is not a KiCad schematic: not packed, not followed,
// named in the report.
void refuse(Walk& w, const std::string& path) { w.skipped.push_back(path); }

// True when `path` had been refused; it is then no longer listed as skipped.
bool unrefuse(Walk& w, const std::string& path) {
  const std::string key = lower(path);
  return std::erase_if(w.skipped, [&](const std::string& p) { return lower(p) == key; }) > 0;
}

// The member name of a packed sheet: its path below the project folder, or
// its file name alone (and a place in the outside list) when it lies outside.
std::string sheetName(Walk& w, const std::string& sheet) {
  std::string key = lower(sheet);
  if (key.size() > w.prefix.size() && key.compare(0, w.prefix.size(), w.prefix) == 0)
    return slashed(sheet.substr(w.prefix.size()));
  w.outside.push_back(sheet);
  return baseName(sheet);  // canonical paths hold no backslash
}

// Where a reference found in `sheet` points: an absolute value as it stands,
// any other beside the referencing sheet.
std::string resolveReference(const std::string& sheet, const std::string& value) {
  std::string ref = slashed(value);
  return canonical(ref[0] == '/' ? ref : dirName(sheet) + "/" + ref);
}

void walkSheets(Walk& w, const std::string& rootSheet) {
  std::vector<std::string> pending{canonical(w.root + "/" + slashed(rootSheet))};
  while (!pending.empty()) {
    std::string sheet = std::move(pending.back());
    pending.pop_back();
    // Marked before reading, so a sheet that cannot be read is tried once.
    if (!firstVisit(w, sheet)) continue;

    std::error_code ec;
    fs::file_status st = fs::status(sheet, ec);
    if (ec) continue;  // missing or not reachable: skipped without a word
    if (!fs::is_regular_file(st)) {
      refuse(w, sheet);
      continue;
    }
    std::string text;
    if (!readFile(sheet, text)) continue;
    if (!isKicadSchematic(text)) {
      refuse(w, sheet);
      continue;
    }
    w.members.push_back({sheet, sheetName(w, sheet)});
    for (const std::string& value : sheetReferences(text)) pending.push_back(resolveReference(sheet, value));
  }
}

bool isProjectFileName(const std::string& name) {
  std::string low = lower(name);
  auto endsWith = [&](const char* ext) { return low.compare(low.size() - 10, 10, ext) == 0; };
  return low.size() > 10 && (endsWith(".kicad_pro") || endsWith(".kicad_dru"));
}

// The .kicad_pro and .kicad_dru files of the project folder itself, in the
// order the directory listing gives them.  Any listing error ends the search
// quietly with what was found so far.
void addProjectFiles(Walk& w) {
  std::error_code ec;
  for (fs::directory_iterator it(w.root, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeEc;
    fs::file_status st = it->status(typeEc);  // follows links
    if (typeEc || !fs::is_regular_file(st)) continue;
    std::string name = it->path().filename().string();
    if (!isProjectFileName(name)) continue;
    std::string path = canonical(it->path().string());
    // A project file that a sheet reference reached was refused as a sheet,
    // not packed: it is still taken here.
    if (firstVisit(w, path) || unrefuse(w, path)) w.members.push_back({path, name});
  }
}

void appendListing(const Walk& w, std::ostringstream& report) {
  const size_t shownMembers = 12, shownOutside = 4;
  report << "files to submit (" << w.members.size() << ", sheet hierarchy followed):\n";
  for (size_t i = 0; i < w.members.size() && i < shownMembers; ++i)
    report << "  " << w.members[i].archiveName << "\n";
  if (w.members.size() > shownMembers) report << "  ... and " << w.members.size() - shownMembers << " more\n";
  if (!w.outside.empty()) {
    report << "\n  " << w.outside.size() << " sheet(s) live OUTSIDE the project dir:\n";
    for (size_t i = 0; i < w.outside.size() && i < shownOutside; ++i) report << "    " << w.outside[i] << "\n";
  }
  if (!w.skipped.empty()) {
    report << "\n  " << w.skipped.size() << " file(s) skipped, not KiCad schematics:\n";
    for (const std::string& path : w.skipped) report << "    " << path << "\n";
  }
  report << "\n";
}

}  // namespace

std::string canonical(const std::string& path) {
  fs::path p(slashed(path));
  std::error_code ec;
  fs::path c = fs::weakly_canonical(p, ec);
  if (!ec) return c.string();
  // Probing failed (a permission error, a link loop): normalise the text alone.
  std::string lexical = p.lexically_normal().string();
  return lexical.empty() ? "." : lexical;
}

std::vector<ZipEntry> collectMembers(const std::string& projectDir, const std::string& rootSheet,
                                     std::ostringstream& report) {
  Walk w;
  w.root = canonical(projectDir);
  w.prefix = lower(w.root) + "/";
  walkSheets(w, rootSheet);
  addProjectFiles(w);
  appendListing(w, report);
  return std::move(w.members);
}

Result<Archive> packageProject(const std::string& projectDir, const std::string& rootSheet,
                               const std::string& stem, std::ostringstream& report) {
  std::vector<ZipEntry> members = collectMembers(projectDir, rootSheet, report);
  std::string error = "No schematic or project files found to submit.";
  if (members.empty()) {
    report << error;
    return Error{error};
  }
  Result<Archive> archive = writeArchive(members, stem);
  if (!archive) {
    report << "zip failed: " << archive.error();
    return Error{"zip failed: " + archive.error()};
  }
  report << "ARCHIVE WRITTEN\n"
         << "  " << archive->path << "\n"
         << "  " << archive->members << " files, " << archive->bytesIn / 1024 << " KB in, "
         << archive->bytesOut / 1024 << " KB archive\n";
  return archive;
}

}  // namespace grix
