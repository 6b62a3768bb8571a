// Project resolution.  KiCad names the project itself where it can: newer
// builds send it with the document, and every build since 9.0 gives its
// plugins the project's folder in KIPRJMOD.  Only without those does the
// program read KiCad's own settings: KiCad keeps one settings folder per data
// version (<config base>/kicad/9.0/kicad.json) and lists the open projects in
// it.  The version comes from where the program is installed (KiCad puts
// plugins below a folder named after its data version); without one, the
// newest readable settings folder is taken, newest as versions count, so
// that 10.0 is newer than 9.0.  kicad.json is only scanned for one array of
// strings, never parsed.
#include "kicad/project_resolution.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "foundation/files.h"
#include "foundation/json_read.h"
#include "foundation/places.h"
#include "foundation/text.h"

namespace grix {

namespace fs = std::filesystem;

// Digits and dots only, at least one dot: "9.0", "10.0", "1.2.3".
bool isDataVersion(const std::string& name) {
  if (name.empty()) return false;
  bool dot = false;
  for (char c : name) {
    if (c == '.') {
      dot = true;
    } else if (c < '0' || c > '9') {
      return false;
    }
  }
  return dot;
}

namespace {

// The next numeric part of a version from `at` on, without leading zeros
// (so that parts of any length compare without overflow); moves `at` past
// it and its dot.  A missing part reads as "".
std::string nextPart(const std::string& version, size_t& at) {
  size_t dot = version.find('.', at);
  if (dot == std::string::npos) dot = version.size();
  std::string part = version.substr(at, dot - at);
  at = dot < version.size() ? dot + 1 : dot;
  const size_t digit = part.find_first_not_of('0');
  part.erase(0, digit == std::string::npos ? part.size() : digit);
  return part;
}

// -1, 0 or 1 as `a` is numerically below, equal to or above `b`; missing
// parts count as zero.
int compareVersions(const std::string& a, const std::string& b) {
  size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    const std::string x = nextPart(a, i), y = nextPart(b, j);
    if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

bool canOpen(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return false;
  std::fclose(f);
  return true;
}

}  // namespace

bool versionBefore(const std::string& a, const std::string& b) {
  const bool versionA = isDataVersion(a), versionB = isDataVersion(b);
  if (versionA != versionB) return versionB;
  if (versionA) {
    if (int order = compareVersions(a, b); order != 0) return order < 0;
  }
  return a < b;
}

std::string kicadDataVersionOf(const std::string& exePath) {
  std::string path = exePath;
  while (!path.empty()) {
    path = dirName(path);
    if (path.empty()) break;
    std::string name = baseName(path);
    if (isDataVersion(name)) return name;
  }
  return "";
}

std::string kicadDataVersion() { return kicadDataVersionOf(ownExePath()); }

std::string kicadSettingsPath(const std::string& version) {
  const std::string base = configBase();
  if (base.empty()) return "";
  if (!version.empty()) return base + "/kicad/" + version + "/kicad.json";

  // Error codes throughout: a missing or unreadable folder, or a failure
  // part way through the listing, ends the scan with what was found so far.
  std::string best, bestName;
  std::error_code ec;
  fs::directory_iterator it(base + "/kicad", ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code typeError;
    if (!it->is_directory(typeError) || typeError) continue;
    const std::string name = it->path().filename().string();
    std::string candidate = it->path().string() + "/kicad.json";
    if (canOpen(candidate) && (best.empty() || versionBefore(bestName, name))) {
      best = candidate;
      bestName = name;
    }
  }
  return best;
}

std::vector<std::string> readOpenProjects(const std::string& settingsText) {
  std::vector<std::string> projects;
  size_t at = settingsText.find("\"open_projects\"");
  if (at == std::string::npos) return projects;
  size_t i = settingsText.find('[', at);
  if (i == std::string::npos) return projects;
  for (++i; i < settingsText.size() && settingsText[i] != ']';) {
    if (settingsText[i] == '"') {
      projects.push_back(jsonString(settingsText, i));  // moves i past the literal
    } else {
      ++i;
    }
  }
  return projects;
}

ProjectChoice matchProject(const std::string& fileName, const std::vector<std::string>& projects) {
  const std::string target = lower(stemOf(fileName));
  for (const std::string& path : projects) {
    if (lower(stemOf(path)) == target) {
      if (path.empty()) return {};  // an empty entry names nothing
      return {path, ChosenBy::kStem};
    }
  }
  if (projects.size() != 1 || projects.front().empty()) return {};
  return {projects.front(), ChosenBy::kOnlyOneOpen};
}

FolderProject projectInFolder(const std::string& folder, const std::string& stem) {
  FolderProject out{folder, stem, FolderLook::kNoFolder, ""};
  std::error_code ec;
  if (folder.empty() || !fs::is_directory(folder, ec)) return out;
  out.look = FolderLook::kNoProject;
  if (stem.empty()) return out;
  // KiCad may write the folder with a trailing separator.
  std::string base = folder;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  if (base != "/") base += '/';

  const std::string wanted = stem + ".kicad_pro";
  std::string found;
  if (fs::is_regular_file(base + wanted, ec)) {
    found = wanted;
  } else {
    // ASCII case ignored, as the stem match of kicad.json's projects does,
    // so that both sources take the same Amp.kicad_pro for amp.kicad_sch.
    const std::string target = lower(wanted);
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
      std::error_code typeError;
      const std::string name = it->path().filename().string();
      if (lower(name) != target || !it->is_regular_file(typeError) || typeError) continue;
      if (found.empty() || name < found) found = name;
    }
  }
  if (found.empty()) return out;
  out.look = FolderLook::kFound;
  out.projectFile = base + found;
  return out;
}

Resolution resolveProject(const ProjectSources& sources) {
  Resolution r;
  const std::string stem = stemOf(sources.fileName);
  if (!sources.projectPath.empty()) {
    r.lookedAtDocument = true;
    r.document = projectInFolder(sources.projectPath,
                                 sources.projectName.empty() ? stem : sources.projectName);
    if (r.document.look == FolderLook::kFound) {
      r.choice = {r.document.projectFile, ChosenBy::kDocument};
      return r;
    }
  }
  if (!sources.kiprjmod.empty()) {
    r.lookedAtKiprjmod = true;
    r.kiprjmod = projectInFolder(sources.kiprjmod, stem);
    if (r.kiprjmod.look == FolderLook::kFound) {
      r.choice = {r.kiprjmod.projectFile, ChosenBy::kKiprjmod};
      return r;
    }
  }
  r.lookedAtSettings = true;
  r.dataVersion = kicadDataVersionOf(sources.exePath);
  r.settingsPath = kicadSettingsPath(r.dataVersion);
  if (r.settingsPath.empty()) return r;
  Result<std::string> text = readFile(r.settingsPath);
  if (!text) return r;
  r.settingsRead = true;
  r.openProjects = readOpenProjects(*text);
  r.choice = matchProject(sources.fileName, r.openProjects);
  return r;
}

}  // namespace grix
