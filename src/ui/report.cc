// Result reporting.  The log gets every result first, so that it holds the
// outcome even when showing it fails or the user never closes the dialog.
// Information is shown only on request (--verbose): a normal successful run
// ends in the browser, not in a dialog.
#include "ui/report.h"

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "foundation/log.h"
#include "foundation/subprocess.h"
#include "ui/dialog.h"

namespace grix {

bool g_verbose = false;

void finish(const std::string& text, int kind) {
  logLine("RESULT:\n" + text + "\n----");
  if (kind == kInfo && !g_verbose) return;
  std::vector<std::string> argv = dialogCommand();
  if (argv.empty()) {
    std::fprintf(stderr, "Quorvane: %s\n", text.c_str());
    return;
  }
  argv.push_back(kind == kError ? "--error" : kind == kInfo ? "--info" : "--warning");
  argv.push_back("--title=Quorvane");
  argv.push_back("--no-wrap");
  argv.push_back("--text");
  argv.push_back(dialogText(text));
  std::string ignored;
  runCapture(argv, "", ignored, false);
}

int runGuarded(const std::function<int()>& work) {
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
  finish(text, kError);
  return 2;
}

}  // namespace grix
