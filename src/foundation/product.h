// The product's names: its brand and version, as shown in the settings form
// and by --version, and the maker's web service it talks to.  The version
// comes from the build (project(VERSION) in CMakeLists.txt), so that the
// program, the plugin package and its file name cannot disagree.
#pragma once

#include "grix_version.h"

namespace grix {

inline constexpr const char* kProductName = "Grix";

// The maker's web service; built in, not a setting.
inline constexpr const char* kServiceHost = "app.quorvane.com";

}  // namespace grix
