// Browser, file manager and clipboard, all through other programs.  xdg-open
// is started detached, so the program never waits for a browser that stays
// open.  The clipboard tools (xclip, wl-copy) leave a server in the background
// that holds the selection and keeps its inherited standard output open until
// another program takes the clipboard; the tool therefore gets /dev/null as
// its output and only the tool itself is waited for, or the program would
// hang until the user next copies something.
#include "ui/desktop.h"

#include <cstdlib>

#include "foundation/text.h"
#include "foundation/subprocess.h"

namespace grix {

std::vector<std::string> clipboardCommandFor(bool wayland,
                                             const std::function<bool(const char*)>& have) {
  if (wayland && have("wl-copy")) return {"wl-copy"};
  if (have("xclip")) return {"xclip", "-selection", "clipboard"};
  if (have("xsel")) return {"xsel", "--clipboard", "--input"};
  return {};
}

void openUrl(const std::string& target) { launchDetached({"xdg-open", target}); }

void copyToClipboard(const std::string& text) {
  std::vector<std::string> argv =
      clipboardCommandFor(std::getenv("WAYLAND_DISPLAY") != nullptr, haveProg);
  if (!argv.empty()) runFeed(argv, text);  // its exit code tells the user nothing
}

void revealInExplorer(const std::string& archivePath) {
  copyToClipboard(archivePath);
  openUrl(dirName(archivePath));
}

}  // namespace grix
