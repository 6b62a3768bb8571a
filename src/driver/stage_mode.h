// --stage: the upload of an existing archive only.
#pragma once
#include <string>

namespace grix {

// Uploads the archive at `zipPath` (no e-mail address) and logs the outcome.
// 0 when the service took it, else 1.
int stageMode(const std::string& zipPath);

}  // namespace grix
