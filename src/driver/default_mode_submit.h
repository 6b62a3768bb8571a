// The default mode's second half: from a written archive to the browser.
#pragma once
#include <sstream>

#include "package/zip_writer.h"
#include "ui/report.h"

namespace grix {

// Configuration, e-mail, upload, hand-off, once `archive` is written; always
// ends with finish(kind 3) and returns 0.
int submitArchive(const Reporter& reporter, const Archive& archive, std::ostringstream& report);

}  // namespace grix
