// The default mode's second half: from a written archive to the browser.
#pragma once
#include <sstream>

#include "foundation/result.h"
#include "i18n/string_table.h"
#include "package/zip_writer.h"
#include "service/config.h"
#include "ui/report.h"

namespace grix {

// Configuration (`config`, as grix.json was read, and the table of its
// language), e-mail, upload, hand-off, once `archive` is written; always ends
// with finish(kind 3) and returns 0.
int submitArchive(const Reporter& reporter, const Result<Config>& config,
                  const StringTable& strings, const Archive& archive, std::ostringstream& report);

}  // namespace grix
