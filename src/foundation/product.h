// The product's names: its brand and version, as shown in the settings form
// and by --version, and the maker's web service it talks to.
#pragma once

namespace grix {

inline constexpr const char* kProductName = "Grix";
inline constexpr const char* kVersion = "1.3.2";

// The maker's web service; built in, not a setting.
inline constexpr const char* kServiceHost = "app.quorvane.com";

}  // namespace grix
