// --collect: packaging only, for a shell or a script.
#pragma once
#include <string>

namespace grix {

// Packs projectDir from rootSheet into stemOf(rootSheet).zip and logs
// "COLLECT OK" or "COLLECT FAILED" with the report.  0 when the archive was
// written, else 1.
int collectMode(const std::string& projectDir, const std::string& rootSheet);

}  // namespace grix
