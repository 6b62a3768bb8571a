// Scans arbitrary text as KiCad's kicad.json for its "open_projects" array.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kicad/project_resolution.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  size_t total = 0;
  for (const std::string& project : grix::readOpenProjects(text)) total += project.size() + 1;
  // Each entry is a decoded literal that spans at least its own bytes and an
  // opening quote (the last one may lack its closing quote).
  if (total > text.size()) __builtin_trap();
  return 0;
}
