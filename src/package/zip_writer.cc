// Placeholder: replaced by the zip writer.
#include "package/zip_writer.h"

#include "foundation/helpers.h"

namespace grix {
std::string lastZipPath;
void put16(std::string& out, uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}
void put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
uint32_t crc32Of(const std::string&) { return 0; }
std::string archiveFolder() { return tempDir() + "/quorvane"; }
bool writeArchive(const std::vector<ZipEntry>&, const std::string&, std::ostringstream& report) {
  report << "zip failed: not built yet";
  return false;
}
}  // namespace grix
