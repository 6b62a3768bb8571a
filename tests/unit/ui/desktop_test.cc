// The choice of the clipboard tool.  The tools themselves, xdg-open and the
// order of the hand-off are run for real by the end-to-end desktop tests.
#include "ui/desktop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace grix {
namespace {

TEST(Desktop, ClipboardToolFollowsWaylandThenXclipThenXsel) {
  using Argv = std::vector<std::string>;
  const Argv wl = {"wl-copy"};
  const Argv xclip = {"xclip", "-selection", "clipboard"};
  const Argv xsel = {"xsel", "--clipboard", "--input"};
  struct Case { bool wayland; std::set<std::string> installed; Argv want; } cases[] = {
      {true, {"wl-copy", "xclip", "xsel"}, wl},
      {true, {"xclip", "xsel"}, xclip},
      {true, {"xsel"}, xsel},
      {false, {"wl-copy", "xclip", "xsel"}, xclip},
      {false, {"wl-copy", "xsel"}, xsel},
      {false, {"wl-copy"}, {}},
      {true, {}, {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> asked;
    auto have = [&](const char* name) {
      asked.push_back(name);
      return c.installed.count(name) > 0;
    };
    EXPECT_EQ(clipboardCommandFor(c.wayland, have), c.want);
    // wl-copy is not even looked for outside Wayland.
    if (!c.wayland) {
      EXPECT_EQ(std::count(asked.begin(), asked.end(), "wl-copy"), 0);
    }
  }
}

}  // namespace
}  // namespace grix
