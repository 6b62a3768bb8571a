// The choice of the files to send: a depth-first walk over the sheet
// hierarchy from the root sheet, then the project's .kicad_pro and .kicad_dru
// files.
//
// The archive goes to a third party, so nothing but the design may travel:
// through sheet references only KiCad schematics (checked on a few KiB at the
// start of the file, before the rest is read), and as project files only
// regular files of the project folder itself, no links, so that a downloaded
// project cannot send the user's key or environment under a harmless name.
// Files that are not regular files (folders, devices, pipes) are never opened,
// so a reference to /dev/zero or to a FIFO cannot stall the run.  Everything
// reached or seen that does not travel is recorded with its reason, for the
// report.  A file is visited once by its device and inode, so hard links and
// several spellings of one file count once, while names that differ only in
// letter case are two files, as they are on Linux.
//
// Every sheet is read through one buffer of 1 MiB and its references found
// piece by piece (reference_scan.h), so a sheet of any size costs the same
// few MiB; only a sheet that may hold the KiCad 6/7 form, which needs the
// whole text, is read again whole.
#include "package/sheet_walk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "foundation/text.h"
#include "package/reference_scan.h"
#include "package/sheet_refs.h"

namespace fs = std::filesystem;

namespace grix {

namespace {

// The walk reads sheets in pieces of this size, so memory does not grow with them.
constexpr size_t kReadChunk = 1024 * 1024;

struct FileId {
  dev_t dev;
  ino_t ino;
  bool operator==(const FileId&) const = default;
};

struct FileIdHash {
  size_t operator()(const FileId& id) const {
    return std::hash<ino_t>()(id.ino) * 31 + std::hash<dev_t>()(id.dev);
  }
};

// The parent folder and the file name of a canonical path.  Only "/"
// separates: a backslash is part of a Linux file name.
std::string parentOf(const std::string& path) { return path.substr(0, path.rfind('/')); }
std::string fileNameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// A packed sheet before the members are named.
struct Sheet {
  std::string path;
  bool inside;
  FileId id;
};

// A sheet reference: where it leads, and the name it was written as.
struct Reference {
  std::string path;
  std::string named;
};

// The working collections of one collectMembers call.
struct Walk {
  std::string root;                                   // canonical project folder
  std::string prefix;                                 // root + "/" ("/" for the file system's root)
  std::unordered_map<FileId, bool, FileIdHash> seen;  // every file visited; true once it travels
  std::unordered_set<std::string> missing;            // paths visited that did not exist
  std::vector<Sheet> sheets;
  std::unordered_map<FileId, std::string, FileIdHash> sentPath;  // of each packed sheet's file
  std::vector<std::pair<std::string, std::string>> sameFile;    // (name, the path that travels)
  std::unordered_set<std::string> sameFileNamed;
  std::vector<ZipEntry> projectFiles;
  std::unordered_map<std::string, FileId> projectIds;  // of the project files checked
  std::vector<char> buffer;  // every sheet is read through it
  Listing out;

  bool inside(const std::string& path) const {
    return path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0;
  }
};

// The member read from `path` as `name`, pinned to the file the walk saw.
ZipEntry chosen(const std::string& path, const std::string& name, FileId id) {
  return {path, name, static_cast<uint64_t>(id.dev), static_cast<uint64_t>(id.ino)};
}

// What opening one sheet found: its references, or why it does not travel,
// or nothing at all when the file had been visited before.
struct SheetRead {
  std::optional<SheetRefusal> refusal;
  bool seenBefore = false;
  FileId id{};
  std::vector<std::string> references;
};

// Reads up to `want` bytes from `fd` to `to`; the count (less only at the end
// of the file), or -1 on a read error.
ssize_t readUpTo(int fd, char* to, size_t want) {
  size_t got = 0;
  while (got < want) {
    ssize_t n = read(fd, to + got, want - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

// Reads the rest of `fd` onto `out`, at most until no zip member could hold
// it; false on a read error.
bool readRest(int fd, std::string& out) {
  for (;;) {
    size_t start = out.size();
    out.resize(start + kReadChunk);
    ssize_t n = readUpTo(fd, out.data() + start, kReadChunk);
    out.resize(start + static_cast<size_t>(std::max<ssize_t>(n, 0)));
    if (n < 0) return false;
    if (static_cast<size_t>(n) < kReadChunk || out.size() >= kZipSizeLimit) return true;
  }
}

// Streams the schematic open as `fd`, whose first `have` bytes are in
// w.buffer, through the reference scan.  A text that may hold the KiCad 6/7
// form is read again whole, since only a scan of the whole text finds it.
// Sets `total` to the bytes read; false on a read error.
bool scanSheet(Walk& w, int fd, size_t have, uint64_t& total, std::vector<std::string>& references) {
  std::vector<char>& buf = w.buffer;
  ReferenceScan scan;
  total = have;
  bool atEnd = have < kSchematicPrefixBytes;
  for (;;) {
    size_t done = scan.scan(std::string_view(buf.data(), have), atEnd);
    if (atEnd || total >= kZipSizeLimit) break;
    std::memmove(buf.data(), buf.data() + done, have - done);
    have -= done;
    if (buf.size() < have + kReadChunk) buf.resize(have + kReadChunk);
    ssize_t n = readUpTo(fd, buf.data() + have, kReadChunk);
    if (n < 0) return false;
    have += static_cast<size_t>(n);
    total += static_cast<uint64_t>(n);
    atEnd = static_cast<size_t>(n) < kReadChunk;
  }
  if (!scan.mayHoldIdForm()) {
    for (SheetfileHit& h : scan.hits()) references.push_back(std::move(h.value));
    return true;
  }
  std::string text;
  if (::lseek(fd, 0, SEEK_SET) != 0 || !readRest(fd, text)) return false;
  total = text.size();
  references = sheetReferences(text);
  return true;
}

// Opens the sheet at `path` (checked by stat first, and again on the open
// descriptor in case the file was swapped in between), looks at its first
// bytes and only then reads the rest, through a fixed buffer.
SheetRead readSheet(Walk& w, const std::string& path) {
  SheetRead r;
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    bool absent = errno == ENOENT || errno == ENOTDIR;
    r.seenBefore = !w.missing.insert(path).second;
    r.refusal = absent ? SheetRefusal::Missing : SheetRefusal::Unreadable;
    return r;
  }
  r.id = FileId{st.st_dev, st.st_ino};
  if (!w.seen.try_emplace(r.id, false).second) {
    r.seenBefore = true;
    return r;
  }
  if (!S_ISREG(st.st_mode)) {
    r.refusal = SheetRefusal::NotRegular;
    return r;
  }
  if (static_cast<uint64_t>(st.st_size) >= kZipSizeLimit) {
    r.refusal = SheetRefusal::TooLarge;
    return r;
  }
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  struct stat opened {};
  if (fd < 0 || fstat(fd, &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino) {
    if (fd >= 0) close(fd);
    r.refusal = SheetRefusal::Unreadable;
    return r;
  }
  if (w.buffer.size() < kReadChunk) w.buffer.resize(kReadChunk);
  ssize_t have = readUpTo(fd, w.buffer.data(), kSchematicPrefixBytes);
  uint64_t total = 0;
  if (have < 0) {
    r.refusal = SheetRefusal::Unreadable;
  } else if (!isKicadSchematic(std::string_view(w.buffer.data(), static_cast<size_t>(have)))) {
    r.refusal = SheetRefusal::NotSchematic;
  } else if (!scanSheet(w, fd, static_cast<size_t>(have), total, r.references)) {
    r.refusal = SheetRefusal::Unreadable;
  } else if (total >= kZipSizeLimit) {
    r.refusal = SheetRefusal::TooLarge;
  }
  close(fd);
  if (r.refusal) r.references.clear();
  return r;
}

// Where a reference found in `sheet` points: an absolute value as it stands,
// any other beside the referencing sheet.  `path` is where it leads (every
// link resolved), `named` the name as written with only its folders resolved,
// which differs when the name itself is a link.
Reference resolveReference(const std::string& sheet, const std::string& value) {
  Reference ref;
  ref.path = locate(value[0] == '/' ? value : parentOf(sheet) + "/" + value);
  ref.named = ref.path;
  std::string written = fs::path(value[0] == '/' ? value : parentOf(sheet) + "/" + value)
                            .lexically_normal()
                            .string();
  struct stat st {};
  if (lstat(written.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
    ref.named = canonical(parentOf(written)) + "/" + fileNameOf(written);
  return ref;
}

// Notes a name of a packed sheet that does not travel because the file
// travels as `travelled`.
void noteSameFile(Walk& w, const std::string& named, const std::string& travelled) {
  if (named == travelled || !w.sameFileNamed.insert(named).second) return;
  w.sameFile.emplace_back(named, travelled);
}

// Visits `ref` and, when it travels, queues its references; false (with
// `why` set) when it was refused, true when it travels or had been visited.
bool visit(Walk& w, const Reference& ref, std::vector<Reference>& pending,
           std::optional<SheetRefusal>& why) {
  const std::string& path = ref.path;
  SheetRead r = readSheet(w, path);
  if (r.seenBefore) {
    auto sent = w.sentPath.find(r.id);
    if (sent != w.sentPath.end()) noteSameFile(w, ref.named, sent->second);
    return true;
  }
  if (r.refusal) {
    why = r.refusal;
    return false;
  }
  w.seen[r.id] = true;
  w.sentPath[r.id] = path;
  noteSameFile(w, ref.named, path);
  w.sheets.push_back({path, w.inside(path), r.id});
  for (const std::string& value : r.references) pending.push_back(resolveReference(path, value));
  return true;
}

void walkSheets(Walk& w, std::vector<Reference> pending) {
  while (!pending.empty()) {
    Reference sheet = std::move(pending.back());
    pending.pop_back();
    std::optional<SheetRefusal> why;
    if (!visit(w, sheet, pending, why)) w.out.refused.push_back({sheet.path, *why});
  }
}

bool isProjectFileName(const std::string& name) {
  std::string low = lower(name);
  auto endsWith = [&](const char* ext) { return low.compare(low.size() - 10, 10, ext) == 0; };
  return low.size() > 10 && (endsWith(".kicad_pro") || endsWith(".kicad_dru"));
}

// Whether the project file `name` travels; the reason when it does not.
std::optional<ProjectFileRefusal> checkProjectFile(Walk& w, const std::string& name) {
  const std::string path = w.prefix + name;
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return ProjectFileRefusal::Unreadable;
  if (S_ISLNK(st.st_mode)) return ProjectFileRefusal::Link;
  if (!S_ISREG(st.st_mode)) return ProjectFileRefusal::NotRegular;
  if (canonical(path) != path) return ProjectFileRefusal::ResolvesElsewhere;
  auto [at, fresh] = w.seen.try_emplace(FileId{st.st_dev, st.st_ino}, true);
  w.projectIds[name] = FileId{st.st_dev, st.st_ino};
  if (!fresh && at->second) return ProjectFileRefusal::SameFile;
  // Reached by a sheet reference and refused as a sheet: it travels as what it is.
  at->second = true;
  std::erase_if(w.out.refused, [&](const RefusedSheet& s) { return s.path == path; });
  return std::nullopt;
}

// The .kicad_pro and .kicad_dru files of the project folder itself, in the
// order the directory listing gives them.  Any listing error ends the search
// quietly with what was found so far.
void addProjectFiles(Walk& w) {
  std::error_code ec;
  for (fs::directory_iterator it(w.root, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (!isProjectFileName(name)) continue;
    std::optional<ProjectFileRefusal> why = checkProjectFile(w, name);
    if (why) {
      w.out.leftOut.push_back({name, *why});
    } else {
      w.projectFiles.push_back(chosen(w.prefix + name, name, w.projectIds[name]));
    }
  }
}

// `name` with "~<n>" before its extension.
std::string numbered(const std::string& name, size_t n) {
  size_t dot = name.rfind('.');
  if (dot == 0 || dot == std::string::npos) dot = name.size();
  return name.substr(0, dot) + "~" + std::to_string(n) + name.substr(dot);
}

// The members in archive order.  Names below the project folder and of the
// project files are the files' own; an outside sheet whose file name is
// taken gets the first free numbered form of it.
void nameMembers(Walk& w) {
  std::unordered_set<std::string> taken;
  for (const Sheet& s : w.sheets)
    if (s.inside) taken.insert(s.path.substr(w.prefix.size()));
  for (const ZipEntry& p : w.projectFiles) taken.insert(p.archiveName);
  for (const Sheet& s : w.sheets) {
    if (s.inside) {
      w.out.members.push_back(chosen(s.path, s.path.substr(w.prefix.size()), s.id));
      continue;
    }
    std::string name = fileNameOf(s.path);
    for (size_t n = 2; taken.count(name); ++n) name = numbered(fileNameOf(s.path), n);
    taken.insert(name);
    w.out.outside.push_back({s.path, name});
    w.out.members.push_back(chosen(s.path, name, s.id));
  }
  w.out.members.insert(w.out.members.end(), w.projectFiles.begin(), w.projectFiles.end());
  std::unordered_map<std::string, std::string> sentAs;
  for (const ZipEntry& m : w.out.members) sentAs.emplace(m.diskPath, m.archiveName);
  for (const auto& [named, travelled] : w.sameFile) w.out.sameFile.push_back({named, sentAs[travelled]});
}

std::string rootRefusal(SheetRefusal why) {
  switch (why) {
    case SheetRefusal::Missing:
      return "does not exist";
    case SheetRefusal::Unreadable:
      return "could not be read";
    case SheetRefusal::NotRegular:
    case SheetRefusal::NotSchematic:
      return "is not a KiCad schematic";
    case SheetRefusal::TooLarge:
      return "is too large (4 GiB or more)";
  }
  return "could not be read";
}

}  // namespace

std::string canonical(const std::string& path) {
  fs::path p(path);
  std::error_code ec;
  fs::path c = fs::weakly_canonical(p, ec);
  if (!ec) return c.string();
  // Probing failed (a permission error, a link loop): normalise the text alone.
  std::string lexical = p.lexically_normal().string();
  return lexical.empty() ? "." : lexical;
}

std::string locate(const std::string& path) {
  std::string literal = canonical(path);
  if (path.find('\\') == std::string::npos) return literal;
  struct stat st {};
  if (lstat(literal.c_str(), &st) == 0) return literal;
  std::string slashed = path;
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  return canonical(slashed);
}

Result<Listing> collectMembers(const std::string& projectDir, const std::string& rootSheet) {
  Walk w;
  w.root = locate(projectDir);
  w.prefix = w.root == "/" ? "/" : w.root + "/";
  const std::string rootPath =
      locate(!rootSheet.empty() && rootSheet[0] == '/' ? rootSheet : w.root + "/" + rootSheet);
  if (!w.inside(rootPath))
    return Error{"the root sheet " + rootPath + " lies outside the project folder " + w.root};
  std::vector<Reference> pending;
  std::optional<SheetRefusal> why;
  if (!visit(w, {rootPath, rootPath}, pending, why)) return Error{"the root sheet " + rootPath + " " + rootRefusal(*why)};
  walkSheets(w, std::move(pending));
  addProjectFiles(w);
  nameMembers(w);
  return std::move(w.out);
}

}  // namespace grix
