// The zip archive writer: a small fixed subset of PKWARE's APPNOTE (one disk,
// no ZIP64, no data descriptors, no extra fields, no comments, methods 0 and
// 8).  Members are compressed block by block on worker threads (zip_pack.h)
// and streamed into a temporary file in a private folder of the temporary
// directory; only a complete archive is renamed over the archive path.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/result.h"

namespace grix {

// One member of the archive.
struct ZipEntry {
  std::string diskPath;     // canonical absolute path the member is read from
  std::string archiveName;  // "/"-separated relative name inside the archive
  // The file the walk chose, by device and inode (both 0: not known).  The
  // writer packs only that file: one put in its place meanwhile is refused.
  uint64_t device = 0;
  uint64_t inode = 0;
};

// A written archive, as writeArchive describes it.
struct Archive {
  std::string path;       // archiveFolder() + "/" + stem + ".zip"
  size_t members = 0;     // number of members
  uint64_t bytesIn = 0;   // member bytes read
  uint64_t bytesOut = 0;  // length of the archive file
};

// Little-endian appends: 2 and 4 bytes, least significant first.
void put16(std::string& out, uint16_t value);
void put32(std::string& out, uint32_t value);

// CRC-32 as zip uses it (reflected 0xEDB88320, initial value and final xor
// 0xFFFFFFFF), by zlib; 0 for empty input.
uint32_t crc32Of(const std::string& bytes);

// True when `name` is well-formed UTF-8 (no overlong forms, surrogates or
// values above U+10FFFF).  Only such names carry the UTF-8 flag (bit 11):
// readers that trust the flag refuse a whole archive when one name breaks
// it, while a name without the flag is taken byte for byte.
bool isUtf8(const std::string& name);

// archiveBase() + "/quorvane".
std::string archiveFolder();

// The limits of the zip subset.  Sizes and offsets are 32-bit fields in which
// 0xFFFFFFFF marks a ZIP64 value, so they stay below it; counts and name
// lengths are 16-bit fields.
constexpr uint64_t kZipSizeLimit = 0xFFFFFFFF;  // sizes and offsets must be below
constexpr uint64_t kZipMaxMembers = 0xFFFF;
constexpr uint64_t kZipMaxNameBytes = 0xFFFF;

// Empty when an archive of `memberCount` members, holding a member named
// `name` of `memberBytes` bytes and `archiveBytes` long in all, fits the
// subset; otherwise the reason, for "zip failed: ".  Pass 0 (or "") for what
// is not known yet; the first limit broken, in parameter order, is reported.
std::string zipLimitError(uint64_t memberCount, const std::string& name, uint64_t memberBytes,
                          uint64_t archiveBytes);

// Packs `members`, in order, into archiveFolder() + "/" + stem + ".zip", on
// `workers` threads (0: one per processor this process may use; the bytes
// are the same for any number).  The folder is created with mode 0700; an
// existing one must be a real directory (not a link) of this user that group
// and others cannot write; partial files left there by runs that are gone
// are removed first.  Every member's size is checked against the format's
// limits before any is read.  On failure the error text is
// "could not read <archiveName>", "<archiveName> changed while it was
// packed", "could not create the archive", "short write to the archive"
// (also when the file size limit is reached), the folder refusal, or a
// zipLimitError text; a member that cannot be read is named even when the
// archive could not be created or written either.  A failure leaves nothing
// at the archive path that was not there before: an earlier archive stays as
// it was.  A stop by signal while packing removes the partial file and is
// logged (partial_file.h).
Result<Archive> writeArchive(const std::vector<ZipEntry>& members, const std::string& stem,
                             unsigned workers = 0);

}  // namespace grix
