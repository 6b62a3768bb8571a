// The upload of a finished archive to the service, through curl.
#pragma once
#include <string>

#include "service/config.h"

namespace grix {

// POSTs the archive as a multipart form (email and lang when not empty, then
// the file part "schematic") to urlFor(config, config.stagePath) and returns
// the page address from the JSON reply's "url" (an absolute https:// URL).  On
// failure returns empty and sets `error`: "archive could not be re-read",
// "upload failed (curl exit N)...", "server returned HTTP ...",
// "reply carried no url: ..." or "reply carried no usable url: ...".
std::string stageArchive(const Config& config, const std::string& zipPath,
                         const std::string& zipName, const std::string& email,
                         const std::string& language, std::string& error);

}  // namespace grix
