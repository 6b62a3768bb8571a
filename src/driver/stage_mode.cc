// --stage: uploads an archive given on the command line and nothing else.  No
// KiCad, no packing, no browser, no dialog, and never an e-mail address, even
// when one is stored: the outcome, with the address the service returned,
// goes to the log (and to standard error when that is a terminal).  Only a
// regular file is sent: "-" names a file of that name, never standard input.
#include "driver/stage_mode.h"
#include "driver/outcome.h"
#include "foundation/text.h"
#include "i18n/language.h"
#include "service/config.h"
#include "service/upload.h"

namespace grix {

int stageMode(const std::string& zipPath) {
  Result<Config> config = loadConfig();
  if (!config) {
    logOutcome("STAGE CONFIG ERROR: " + config.error());
    return 1;
  }
  std::string zipName = baseName(zipPath);
  Result<std::string> url = stageArchive(*config, zipPath, zipName, "", siteLanguage(config->lang));
  if (!url) {
    logOutcome("STAGE FAILED: " + url.error());
    return 1;
  }
  logOutcome("STAGE OK\n  " + zipName + "\n  " + *url);
  return 0;
}

}  // namespace grix
