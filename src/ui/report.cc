// Placeholder: replaced by result reporting.
#include "ui/report.h"

#include <cstdio>

#include "foundation/log.h"

namespace grix {
bool g_verbose = false;
void finish(const std::string& text, int kind) {
  logLine("RESULT:\n" + text + "\n----");
  if (kind == kInfo && !g_verbose) return;
  std::fprintf(stderr, "Quorvane: %s\n", text.c_str());
}
int runGuarded(const std::function<int()>& work) { return work(); }
}  // namespace grix
