// The mode table.  "--verbose" is a flag wherever it stands; the other
// arguments are the mode word and the mode's own arguments, compared byte for
// byte.  No argument at all is the default mode, as KiCad starts it; anything
// the table does not know (an unknown option, -h, a missing or an extra
// argument) prints the usage on standard error and gives 2, so that a typo
// at a shell never starts an upload.  "--help" and "--version" answer on
// standard output and log nothing.
#include <cstdio>
#include <string>
#include <vector>

#include "driver/run.h"

#include "driver/collect_mode.h"
#include "driver/default_mode.h"
#include "driver/outcome.h"
#include "driver/settings_mode.h"
#include "driver/stage_mode.h"
#include "foundation/log.h"
#include "foundation/stop_guard.h"
#include "foundation/product.h"
#include "package/zip_writer.h"
#include "ui/report.h"

namespace grix {

namespace {

void printUsage(std::FILE* to) {
  std::fprintf(to,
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
               "  --verbose   show the final report of the default mode in a window\n"
               "\n"
               "Archive: %s/<project>.zip\n"
               "Log:     %s\n",
               kServiceHost, archiveFolder().c_str(), logPath().c_str());
  // The log beside the executable may not be writable (an installation in a
  // system folder): say where the records go then.
  std::string fallback = fallbackLogPath();
  if (fallback != logPath()) {
    std::fprintf(to, "         (%s when that cannot be written)\n", fallback.c_str());
  }
}

int usageError(const std::string& what) {
  logLine(what);
  std::fprintf(stderr, "grix: %s\n\n", what.c_str());
  printUsage(stderr);
  return 2;
}

// The usage error for `mode` given `got` arguments when it takes `wanted`,
// or "" when the count is right.
std::string countError(const std::string& mode, std::size_t got, std::size_t wanted,
                       const std::string& names) {
  if (got < wanted) return mode + " needs " + names;
  if (got > wanted) return mode + " takes " + (names.empty() ? "no arguments" : names + " only");
  return "";
}

}  // namespace

int run(int argc, char** argv, Dialogs& dialogs) {
  bool verbose = false;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--verbose") {
      verbose = true;
    } else {
      args.push_back(arg);
    }
  }
  // A run stopped by a signal (KiCad closing, a user's kill) says so in the
  // log, wherever it was: a dialog, the upload, the packing.
  StopGuard stopped("; the run ended there", "");
  if (args.empty()) {
    Reporter reporter{dialogs, verbose};
    return defaultMode(reporter);
  }
  const std::string& mode = args[0];
  std::size_t rest = args.size() - 1;
  std::string error;
  if (mode == "--help" || mode == "--version") {
    error = countError(mode, rest, 0, "");
    if (error.empty()) {
      if (mode == "--help") {
        printUsage(stdout);
      } else {
        std::printf("grix %s\n", kVersion);
      }
      return 0;
    }
  } else if (mode == "--collect") {
    error = countError(mode, rest, 2, "<project_dir> <root_sheet_filename>");
    if (error.empty()) return collectMode(args[1], args[2]);
  } else if (mode == "--stage") {
    error = countError(mode, rest, 1, "<path_to_zip>");
    if (error.empty()) return stageMode(args[1]);
  } else if (mode == "--settings") {
    error = countError(mode, rest, 0, "");
    if (error.empty()) return settingsMode(dialogs);
  } else if (!mode.empty() && mode[0] == '-') {
    error = "unknown option " + mode;
  } else {
    error = "unexpected argument " + mode;
  }
  return usageError(error);
}

}  // namespace grix
