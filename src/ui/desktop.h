// The hand-off to the desktop: the browser, the file manager and the clipboard.
// Nothing here reports a result; a missing tool means nothing happens.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace grix {

// Launches `xdg-open target` detached and returns at once.
void openUrl(const std::string& target);

// Puts exactly `text` on the clipboard through wl-copy (under Wayland), xclip
// or xsel; returns once the tool has taken it.
void copyToClipboard(const std::string& text);

// Puts `archivePath` on the clipboard, then opens its folder.
void revealInExplorer(const std::string& archivePath);

// The clipboard tool's argument vector: "wl-copy" when `wayland` (the variable
// WAYLAND_DISPLAY exists, even empty) and `have("wl-copy")`; else "xclip
// -selection clipboard" when `have("xclip")`; else "xsel --clipboard --input"
// when `have("xsel")`; else empty.
std::vector<std::string> clipboardCommandFor(bool wayland,
                                             const std::function<bool(const char*)>& have);

}  // namespace grix
