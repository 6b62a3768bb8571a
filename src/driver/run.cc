// The mode table.  The mode word is the first argument, compared byte for
// byte; "--verbose" is seen anywhere but keeps its place, so it can be the
// mode word (the default mode) or a mode's argument.
#include <string>

#include "driver/modes.h"
#include "foundation/log.h"
#include "ui/report.h"

namespace grix {

int run(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--verbose") g_verbose = true;
  }
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "--collect") {
    if (argc < 4) {
      logLine("--collect needs <project_dir> <root_sheet_filename>");
      return 1;
    }
    return collectMode(argv[2], argv[3]);
  }
  if (mode == "--stage") {
    if (argc < 3) {
      logLine("--stage needs <path_to_zip>");
      return 1;
    }
    return stageMode(argv[2]);
  }
  if (mode == "--settings") return settingsMode();
  return defaultMode();
}

}  // namespace grix
