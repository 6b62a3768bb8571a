// Where things are: the environment, the running executable, the user's
// configuration folder and the temporary folder.
#pragma once
#include <string>

namespace grix {

// The variable's value; empty when unset or set to "".
std::string envStr(const char* name);

// The running executable's absolute path (from /proc/self/exe, at most 4095
// bytes), or empty.
std::string ownExePath();

// The executable's directory without a trailing "/", or empty (also for an
// executable in "/").
std::string exeDir();

// $XDG_CONFIG_HOME unchanged, else $HOME + "/.config", else empty.
std::string configBase();

// $TMPDIR when set and not empty, else "/tmp".
std::string tempDir();

}  // namespace grix
