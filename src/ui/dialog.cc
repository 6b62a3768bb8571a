// The choice of the dialog back-end, made once per process: a display must be
// announced (WAYLAND_DISPLAY or DISPLAY, set at all), then zenity is preferred
// and our embedded Gtk script is the fallback when python3 can load Gtk 3.
// Without a display no program is started to find out.
#include "ui/dialog.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/subprocess.h"

namespace grix {

namespace {

bool displayAnnounced() {
  return std::getenv("WAYLAND_DISPLAY") != nullptr || std::getenv("DISPLAY") != nullptr;
}

bool pythonHasGtk() {
  std::string ignored;
  return runCapture({"python3", "-c",
                     "import gi; gi.require_version(\"Gtk\", \"3.0\"); from gi.repository import Gtk"},
                    "", ignored, false) == 0;
}

std::vector<std::string> chooseDialog() {
  if (!displayAnnounced()) return {};
  if (haveProg("zenity")) return {"zenity"};
  if (pythonHasGtk()) return {"python3", "-c", std::string(kDialogScript, kDialogScriptSize)};
  return {};
}

}  // namespace

const std::vector<std::string>& dialogCommand() {
  static const std::vector<std::string> cmd = chooseDialog();
  return cmd;
}

std::string dialogText(const std::string& text) {
  const std::vector<std::string>& cmd = dialogCommand();
  if (cmd.empty() || cmd[0] != "zenity") return text;
  // zenity first undoes C-style backslash escapes in its texts, then reads
  // them as Pango markup and shows a stock text of its own when that does not
  // parse: escape both, so the user reads exactly our text.
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '\\': out += "\\\\"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace grix
