// The command driver: the mode table and each mode from start to end.  Every
// mode returns the process's exit status (0 success, 1 failure).
#pragma once
#include <sstream>
#include <string>

#include "package/zip_writer.h"

namespace grix {

// Sets g_verbose when any argument is "--verbose", picks the mode by the first
// argument (compared exactly) and runs it.  Usage errors of --collect and
// --stage are logged and give 1.  Lets exceptions pass.
int run(int argc, char** argv);

// Logs `record` and, when standard error is a terminal, prints it there too:
// a person at a shell learns the outcome of --collect and --stage.
void logOutcome(const std::string& record);

// --collect: packs projectDir from rootSheet into stemOf(rootSheet).zip and
// logs "COLLECT OK" or "COLLECT FAILED" with the report.
int collectMode(const std::string& projectDir, const std::string& rootSheet);

// --stage: uploads an existing archive (no e-mail) and logs the outcome.
int stageMode(const std::string& zipPath);

// --settings: shows the settings form and stores the confirmed address.
int settingsMode();

// The default mode, as KiCad launches it: discovery (KiCad, project,
// archive), then submission.
int defaultMode();

// The second half of the default mode, once `archive` is written:
// configuration, e-mail, upload, hand-off; always ends with finish(kind 3) and
// returns 0.
int submitArchive(const Archive& archive, std::ostringstream& report);

}  // namespace grix
