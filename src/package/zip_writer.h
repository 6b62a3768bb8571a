// The zip archive writer: a small fixed subset of PKWARE's APPNOTE (one disk,
// no ZIP64, no data descriptors, no extra fields, methods 0 and 8), built in
// memory and written atomically into a private folder of the temporary
// directory.
#pragma once
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace grix {

// One member of the archive.
struct ZipEntry {
  std::string diskPath;     // canonical absolute path the member is read from
  std::string archiveName;  // "/"-separated relative name inside the archive
};

// The path of the archive written last by packageProject; empty until then.
// A failed packaging leaves it unchanged.
extern std::string lastZipPath;

// Little-endian appends.
void put16(std::string& out, uint16_t value);
void put32(std::string& out, uint32_t value);

// CRC-32 as zip uses it (reflected 0xEDB88320, init and final xor 0xFFFFFFFF).
uint32_t crc32Of(const std::string& bytes);

// tempDir() + "/quorvane".
std::string archiveFolder();

// Packs `members` into archiveFolder()/stem.zip.  On success appends the
// "ARCHIVE WRITTEN" block to `report`, sets lastZipPath and returns true.  On
// failure appends "zip failed: " + the reason (no line feed) and returns false;
// nothing partial is left at the archive path and an earlier archive there is
// kept.
bool writeArchive(const std::vector<ZipEntry>& members, const std::string& stem,
                  std::ostringstream& report);

}  // namespace grix
