// Where the archive goes: the temporary folder, except in a Flatpak sandbox,
// whose /tmp the host's browser and file manager cannot see.
#include "foundation/places.h"

#include <gtest/gtest.h>

#include <optional>

#include "test_env.h"

namespace grix {
namespace {

struct BaseCase {
  std::optional<std::string> flatpak;
  std::optional<std::string> home;
  std::string want;
};

TEST(Places, ArchiveBase) {
  const BaseCase cases[] = {
      {std::nullopt, "/home/u", "/var/tmp"},
      {"", "/home/u", "/var/tmp"},
      // The sandbox's own cache ($XDG_CACHE_HOME) is passed over for the host's.
      {"org.kicad.KiCad", "/home/u", "/home/u/.cache"},
      {"org.kicad.KiCad", std::nullopt, "/var/tmp"},
      {"org.kicad.KiCad", "", "/var/tmp"},
  };
  grixtest::ScopedEnv env;
  env.set("TMPDIR", "/var/tmp");
  env.set("XDG_CACHE_HOME", "/home/u/.var/app/org.kicad.KiCad/cache");
  for (const auto& c : cases) {
    env.set("FLATPAK_ID", c.flatpak);
    env.set("HOME", c.home);
    EXPECT_EQ(archiveBase(), c.want) << c.flatpak.value_or("(unset)") << " "
                                     << c.home.value_or("(unset)");
  }
}

}  // namespace
}  // namespace grix
