// The user's e-mail address, stored in "grix_user.json" in the "Quorvane"
// folder of the user's configuration directory.
#pragma once
#include <string>

#include "foundation/result.h"

namespace grix {

// The settings file's path ($HOME/.config under Flatpak, else configBase()),
// creating its folder; empty when there is no configuration directory.
std::string settingsPath();

// The stored address; empty when none is stored or the file is unreadable.
std::string loadSavedEmail();

// Stores `address` (file private from its creation, replaced atomically, the
// old file kept whole on any failure).  Fails with "no configuration folder:
// ..." when neither XDG_CONFIG_HOME nor HOME is set, "cannot create a file
// beside PATH: REASON" or "cannot write PATH: REASON".
Result<void> saveEmail(const std::string& address);

// The whole file text for `address`: a JSON object with "email" (a backslash
// before every '"' and "\", no other byte changed) and "accepted": true, four
// lines for an address without line breaks.
std::string emailFileText(const std::string& address);

}  // namespace grix
