// The command driver: the mode table and each mode from start to end.  Every
// mode returns the process's exit status (0 success, 1 failure; 2 a usage
// error).
#pragma once
#include <optional>
#include <sstream>
#include <string>

#include "driver/pack_report.h"
#include "ui/report.h"

namespace grix {

// Reads "--verbose" wherever it stands, picks the mode by the first other
// argument and runs it with `dialogs`.  No argument is the default mode; an
// unknown option, a missing or an extra argument is logged, printed with the
// usage on standard error and gives 2.  Lets exceptions pass.
int run(int argc, char** argv, Dialogs& dialogs);

// Logs `record` and, when standard error is a terminal, prints it there too:
// a person at a shell learns the outcome of --collect and --stage.
void logOutcome(const std::string& record);

// --collect: packs projectDir from rootSheet into stemOf(rootSheet).zip and
// logs "COLLECT OK" or "COLLECT FAILED" with the report.
int collectMode(const std::string& projectDir, const std::string& rootSheet);

// --stage: uploads an existing archive (no e-mail) and logs the outcome.
int stageMode(const std::string& zipPath);

// --settings: shows the settings form and stores the confirmed address.
int settingsMode(Dialogs& dialogs);

// The default mode, as KiCad launches it: discovery (KiCad, project,
// archive), then submission.
int defaultMode(const Reporter& reporter);

// Once the archive is written and before anything is sent: asks whether to
// send when KiCad did not confirm the save (`saved` false) and its window
// titles do not show that nothing is unsaved (the sheets then go as they are
// on disk), or when referenced sheets do not travel (they are listed).
// Nothing to go on; else the finish kind of the stop (kInfo when the user
// chose not to send, kWarning when no window could ask), its reason added to
// `report`.
std::optional<int> stopBeforeSending(const Reporter& reporter, bool saved, const Packed& packed,
                                     std::ostringstream& report);

// The second half of the default mode, once `archive` is written:
// configuration, e-mail, upload, hand-off; always ends with finish(kind 3) and
// returns 0.
int submitArchive(const Reporter& reporter, const Archive& archive, std::ostringstream& report);

}  // namespace grix
