// Where things are: the environment, the running executable, the user's
// configuration folder, the temporary folder and the archive's place.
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

// The folder that holds the archive folder: tempDir(), except inside a
// Flatpak sandbox ($FLATPAK_ID set), where it is $HOME + "/.cache" (tempDir()
// when HOME is unset).  The sandbox's /tmp is its own, out of reach of the
// host's browser and file manager, while the home folder is shared; and
// $XDG_CACHE_HOME is not taken, because inside the sandbox it names the
// application's private ~/.var/app/<id>/cache.
std::string archiveBase();

}  // namespace grix
