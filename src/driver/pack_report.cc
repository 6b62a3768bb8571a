// The narration of packaging.  The package layer says what it chose and
// what it left out; this file alone turns that into report lines, so the
// wording the README quotes lives in one place.  Everything that was reached
// or seen and does not travel is named, each kind under its own title, so a
// user can tell a missing sub-sheet from a refused one.
#include "driver/pack_report.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

namespace grix {

namespace {

// One titled block of the listing: "\n  <count> <title>:\n" and the lines.
void appendBlock(std::string& out, const std::string& title, const std::vector<std::string>& lines,
                 size_t shown) {
  // An empty list adds nothing, not even its title, so a listing shows only the blocks that have
  // something to name.
  if (lines.empty()) return;
  // The title counts all the lines even when fewer are printed: six outside sheets with a limit of
  // 4 give "6" in the title and four paths below it.
  out += "\n  " + std::to_string(lines.size()) + " " + title + ":\n";
  for (size_t i = 0; i < lines.size() && i < shown; ++i) out += "    " + lines[i] + "\n";
}

// Keeps the order of listing.refused. Taking several kinds lets two reasons share one block.
std::vector<std::string> refusedPaths(const Listing& listing, std::initializer_list<SheetRefusal> kinds) {
  std::vector<std::string> paths;
  for (const RefusedSheet& s : listing.refused)
    if (std::find(kinds.begin(), kinds.end(), s.why) != kinds.end()) paths.push_back(s.path);
  return paths;
}

// These words also reach the question asked before sending, through notSentLines, not only the
// report.
const char* refusalReason(SheetRefusal why) {
  switch (why) {
    case SheetRefusal::Missing:
      return "missing";
    case SheetRefusal::Unreadable:
      return "could not be read";
    case SheetRefusal::NotRegular:
      return "not a regular file";
    case SheetRefusal::NotSchematic:
      return "not a KiCad schematic";
    case SheetRefusal::TooLarge:
      return "4 GiB or more";
  }
  // Reached only by a value that has no case above; without it such a value would run off the end
  // of the function.
  return "could not be read";
}

const char* leftOutReason(ProjectFileRefusal why) {
  switch (why) {
    case ProjectFileRefusal::Link:
      return "a symbolic link";
    case ProjectFileRefusal::NotRegular:
      return "not a regular file";
    case ProjectFileRefusal::ResolvesElsewhere:
      return "its path leads elsewhere";
    case ProjectFileRefusal::SameFile:
      return "the same file as another member";
    case ProjectFileRefusal::Unreadable:
      return "could not be examined";
  }
  return "could not be examined";
}

}  // namespace

// Takes refused sheets of every kind, one line each, such as "sub/a.kicad_sch (missing)". An empty
// result means that no sheet was refused, and stopBeforeSending then has nothing to list.
std::vector<std::string> notSentLines(const Listing& listing) {
  std::vector<std::string> lines;
  for (const RefusedSheet& s : listing.refused) lines.push_back(s.path + " (" + refusalReason(s.why) + ")");
  return lines;
}

std::string listingText(const Listing& listing) {
  // The largest size_t serves as "no limit", since no index reaches it.
  const size_t shownMembers = 12, shownOutside = 4, all = static_cast<size_t>(-1);
  const std::vector<ZipEntry>& members = listing.members;
  std::string out = "files to submit (" + std::to_string(members.size()) + ", sheet hierarchy followed):\n";
  for (size_t i = 0; i < members.size() && i < shownMembers; ++i) out += "  " + members[i].archiveName + "\n";
  // With 15 members, 12 names are followed by "... and 3 more"; with exactly 12 this line is left
  // out.
  if (members.size() > shownMembers)
    out += "  ... and " + std::to_string(members.size() - shownMembers) + " more\n";

  std::vector<std::string> outside, renamed, leftOut, sameFile;
  for (const OutsideSheet& s : listing.outside) {
    outside.push_back(s.path);
    // For a path without a slash, rfind gives npos, and npos + 1 wraps to 0, so the whole path is
    // compared. A renamed sheet appears in both lists, and as the renamed block has no limit, it
    // is named there even when the outside block stops before it.
    if (s.archiveName != s.path.substr(s.path.rfind('/') + 1))
      renamed.push_back(s.path + " -> " + s.archiveName);
  }
  for (const SameFileSheet& s : listing.sameFile) sameFile.push_back(s.path + " -> " + s.sentAs);
  for (const LeftOutFile& f : listing.leftOut) leftOut.push_back(f.name + " (" + leftOutReason(f.why) + ")");
  appendBlock(out, "sheet(s) live OUTSIDE the project dir", outside, shownOutside);
  appendBlock(out, "outside sheet(s) renamed, their file name was taken", renamed, all);
  appendBlock(out, "sheet name(s) of a file sent once, under another name", sameFile, all);
  // Together with the three refusal blocks below, this covers each SheetRefusal once. A new reason
  // needs a block of its own or a place in one of these, or its sheets go unnamed in the listing.
  appendBlock(out, "file(s) skipped, not KiCad schematics",
              refusedPaths(listing, {SheetRefusal::NotRegular, SheetRefusal::NotSchematic}), all);
  appendBlock(out, "sheet(s) missing, not sent", refusedPaths(listing, {SheetRefusal::Missing}), all);
  appendBlock(out, "sheet(s) could not be read, not sent", refusedPaths(listing, {SheetRefusal::Unreadable}),
              all);
  appendBlock(out, "sheet(s) of 4 GiB or more, not sent", refusedPaths(listing, {SheetRefusal::TooLarge}),
              all);
  appendBlock(out, "project file(s) left out", leftOut, all);
  return out + "\n";
}

// The sizes are whole KB rounded down, so 2047 bytes read as 1 KB and 1023 as 0.
std::string archiveText(const Archive& archive) {
  return "ARCHIVE WRITTEN\n  " + archive.path + "\n  " + std::to_string(archive.members) + " files, " +
         std::to_string(archive.bytesIn / 1024) + " KB in, " + std::to_string(archive.bytesOut / 1024) +
         " KB archive\n";
}

std::string walkFailedText(const std::string& reason) { return "Nothing packed: " + reason + "."; }

std::string zipFailedText(const std::string& reason) { return "zip failed: " + reason; }

// A failure is written to the report as well as returned, because defaultMode and collectMode show
// the report and do not read the returned error.
Result<Packed> packStage(const std::string& projectDir, const std::string& rootSheet, const std::string& stem,
                         std::ostringstream& report) {
  Result<Listing> listing = collectMembers(projectDir, rootSheet);
  if (!listing) {
    report << walkFailedText(listing.error());
    return Error{listing.error()};
  }
  // Added before the archive is written, so a failed zip still leaves the user the list of files.
  report << listingText(*listing);
  Result<Archive> archive = writeArchive(listing->members, stem);
  if (!archive) {
    report << zipFailedText(archive.error());
    return Error{archive.error()};
  }
  report << archiveText(*archive);
  return Packed{std::move(*listing), std::move(*archive)};
}

}  // namespace grix
