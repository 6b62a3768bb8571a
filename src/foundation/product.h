// The product's name and version, as shown in the settings form and by --version.
#pragma once

namespace grix {

inline constexpr const char* kProductName = "Grix";
inline constexpr const char* kVersion = "1.3.2";

}  // namespace grix
