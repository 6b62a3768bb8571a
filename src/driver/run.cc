// The mode table.  The mode word is the first argument, compared byte for
// byte; "--verbose" is seen anywhere but keeps its place, so it can be the
// mode word (the default mode) or a mode's argument.  "--help" and
// "--version" as the mode word answer on standard output and log nothing, so
// a person at a shell gets an answer instead of a dialog about KiCad's API.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "driver/modes.h"
#include "foundation/log.h"
#include "foundation/product.h"
#include "package/zip_writer.h"
#include "ui/report.h"

namespace grix {

static void printUsage() {
  std::printf(
      "Usage: grix [--verbose]\n"
      "       grix --collect <project_dir> <root_sheet_filename>\n"
      "       grix --stage <path_to_zip>\n"
      "       grix --settings\n"
      "       grix --help | --version\n"
      "\n"
      "Without a mode, grix asks the running KiCad which schematic is open,\n"
      "packs its project, uploads it to %s and opens the result in the\n"
      "browser.\n"
      "KiCad starts it this way from the schematic editor's toolbar button; the\n"
      "button needs KiCad's API: Preferences > Plugins > Enable KiCad API.\n"
      "\n"
      "  --collect   pack a project into an archive, nothing else\n"
      "  --stage     upload an existing archive, nothing else\n"
      "  --settings  enter or change the e-mail address sent with uploads\n"
      "  --verbose   show the final report of the default mode in a dialog\n"
      "\n"
      "Archive: %s/<project>.zip\n"
      "Log:     %s\n",
      kServiceHost, archiveFolder().c_str(), logPath().c_str());
  // The log beside the executable may not be writable (an installation in a
  // system folder): say where the records go then.
  std::string fallback = fallbackLogPath();
  if (fallback != logPath()) {
    std::printf("         (%s when that cannot be written)\n", fallback.c_str());
  }
}

void logOutcome(const std::string& record) {
  logLine(record);
  if (isatty(STDERR_FILENO)) std::fprintf(stderr, "%s\n", record.c_str());
}

int run(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "--help") {
    printUsage();
    return 0;
  }
  if (mode == "--version") {
    std::printf("grix %s\n", kVersion);
    return 0;
  }
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--verbose") g_verbose = true;
  }
  if (mode == "--collect") {
    if (argc < 4) {
      logOutcome("--collect needs <project_dir> <root_sheet_filename>");
      return 1;
    }
    return collectMode(argv[2], argv[3]);
  }
  if (mode == "--stage") {
    if (argc < 3) {
      logOutcome("--stage needs <path_to_zip>");
      return 1;
    }
    return stageMode(argv[2]);
  }
  if (mode == "--settings") return settingsMode();
  return defaultMode();
}

}  // namespace grix
