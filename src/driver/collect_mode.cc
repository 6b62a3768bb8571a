// --collect: packaging only, for a shell or a script.  No KiCad, no
// configuration, no upload, no dialog; the outcome goes to the log (and to
// standard error when that is a terminal).
#include <sstream>

#include "driver/collect_mode.h"
#include "driver/outcome.h"
#include "driver/pack_report.h"
#include "foundation/text.h"

namespace grix {

int collectMode(const std::string& projectDir, const std::string& rootSheet) {
  std::ostringstream report;
  report << "--collect " << projectDir << "  root=" << rootSheet << "\n\n";
  bool ok = packStage(projectDir, rootSheet, stemOf(rootSheet), report).has_value();
  logOutcome(std::string(ok ? "COLLECT OK\n" : "COLLECT FAILED\n") + report.str() + "\n----");
  return ok ? 0 : 1;
}

}  // namespace grix
