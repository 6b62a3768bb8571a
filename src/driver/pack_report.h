// Packaging as the modes run and narrate it: the walk, the archive, and the
// report lines that say what travels, what does not and why, and where the
// archive went.  The --collect mode and the default mode both pack through
// packStage, so they say the same things in the same words.
#pragma once
#include <sstream>
#include <string>
#include <vector>

#include "foundation/result.h"
#include "package/sheet_walk.h"
#include "package/zip_writer.h"

namespace grix {

// What a successful packaging produced: the choice of files, and the archive.
struct Packed {
  Listing listing;
  Archive archive;
};

// The listing block of the report, ending in an empty line:
//   "files to submit (N, sheet hierarchy followed):\n", the first 12 member
//   names ("  name\n"), "  ... and K more\n" when there are more; then, each
//   only when not empty, a block "\n  <count> <title>:\n" with one line
//   "    <entry>\n" per item: the sheets outside the project dir (count, the
//   first 4 paths), the outside sheets renamed because their file name was
//   taken ("path -> name"), the names of a packed sheet's file that travel
//   under another name (a hard link, a link: "path -> name"), the
//   referenced files that are not KiCad schematics, the missing sheets, the unreadable sheets, the sheets too
//   large for a zip, and the project files left out ("name (why)"); then "\n".
std::string listingText(const Listing& listing);

// One line per referenced sheet that does not travel: "<path> (<why>)", why
// being "missing", "could not be read", "not a regular file", "not a KiCad
// schematic" or "4 GiB or more".
std::vector<std::string> notSentLines(const Listing& listing);

// "ARCHIVE WRITTEN\n  <path>\n  <N> files, <I> KB in, <A> KB archive\n", the
// sizes in whole KiB rounded down.
std::string archiveText(const Archive& archive);

// "Nothing packed: " + reason + ".", without a line feed.
std::string walkFailedText(const std::string& reason);

// "zip failed: " + reason, without a line feed.
std::string zipFailedText(const std::string& reason);

// Chooses the files of projectDir from rootSheet and writes them into
// stem.zip, appending to `report` the listing and the archive's lines, or
// the failure line of the walk or the writer.  The error text is the reason
// alone (the root sheet's fault, or the writer's).  On failure no archive is
// written and an earlier one of that name is left as it was.
Result<Packed> packStage(const std::string& projectDir, const std::string& rootSheet,
                         const std::string& stem, std::ostringstream& report);

}  // namespace grix
