// The dialog back-end: zenity when installed, else our own Gtk 3 script run by
// python3 -c, else none.  Callers append zenity-style options to a copy of
// dialogCommand() and run it with runCapture.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace grix {

// The Python source of the Gtk dialog script (src/ui/dialog_script.py),
// embedded by the build.
extern const char kDialogScript[];
extern const std::size_t kDialogScriptSize;

// Chosen once per process: empty without WAYLAND_DISPLAY and DISPLAY (presence
// counts, not value); {"zenity"} when zenity is on PATH; {"python3", "-c",
// script} when python3 can load Gtk 3; else empty.
const std::vector<std::string>& dialogCommand();

// `text` as the back-end must receive it to show it verbatim: zenity undoes
// backslash escapes and reads texts as Pango markup, so "\", &, < and > are
// escaped for it ("\\", &amp; &lt; &gt;); the script shows plain text and
// gets `text` unchanged, as does standard error without a back-end.
std::string dialogText(const std::string& text);

}  // namespace grix
