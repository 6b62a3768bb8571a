// Result reporting.  The log gets every result first, so that it holds the
// outcome even when showing it fails or the user never closes the window.
// Information is shown only on request (--verbose): a normal successful run
// ends in the browser, not in a window.
#include "ui/report.h"

#include <exception>
#include <string>

#include "foundation/log.h"

namespace grix {

void finish(const Reporter& reporter, const std::string& text, int kind) {
  logLine("RESULT:\n" + text + "\n----");
  if (kind == kInfo && !reporter.verbose) return;
  MessageKind shown = kind == kError  ? MessageKind::kError
                      : kind == kInfo ? MessageKind::kInfo
                                      : MessageKind::kWarning;
  Result<void> r = reporter.dialogs.message(shown, "Quorvane", text);
  if (!r) logLine("RESULT not shown: " + r.error());
}

int runGuarded(Dialogs& dialogs, const std::function<int()>& work) {
  std::string text;
  try {
    return work();
  } catch (const std::exception& e) {
    text = std::string("grix failed: ") + e.what();
  } catch (...) {
    text = "grix failed with an unknown exception";
  }
  // Reported outside the handlers: nothing is left of the exception itself.
  logLine(text);
  finish(Reporter{dialogs, false}, text, kError);
  return 2;
}

}  // namespace grix
