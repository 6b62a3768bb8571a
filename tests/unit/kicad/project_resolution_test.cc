// Project resolution: the data version from the install path, the settings
// file found in a real folder tree, the open-project list scanned out of
// kicad.json, and the stem match.
#include "kicad/project_resolution.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/places.h"
#include "test_env.h"

namespace grix {
namespace {

namespace fs = std::filesystem;

TEST(ProjectResolution, DataVersionOfExecutablePath) {
  struct Case {
    const char* exe;
    const char* want;
  };
  const Case cases[] = {
      {"/opt/tools/9.0/plugins/grix/grix", "9.0"},
      {"/home/u/.local/share/kicad/9.0/3rdparty/plugins/com_x_grix/grix", "9.0"},
      {"/x/10/grix", ""},
      {"/x/9.0-rc/x/grix", ""},
      {"/x/ver9.0/grix", ""},
      {"/x/1.2.3/grix", "1.2.3"},
      {"/8.0/9.0/grix", "9.0"},  // the nearest wins
      {"/9.0/grix", "9.0"},
      {"/grix", ""},
      {"/9.0", ""},     // the executable's own name is never looked at
      {"1.2.3", ""},
      {"", ""},
      {"9.0\\plugins\\grix", "9.0"},  // "\" separates too
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.exe);
    EXPECT_EQ(kicadDataVersionOf(c.exe), c.want);
  }
  EXPECT_EQ(kicadDataVersion(), kicadDataVersionOf(ownExePath()));
}

TEST(ProjectResolution, SettingsPathForAKnownVersionIsNotChecked) {
  grixtest::ScopedEnv env;
  env.set("XDG_CONFIG_HOME", "/c");
  EXPECT_EQ(kicadSettingsPath("9.0"), "/c/kicad/9.0/kicad.json");
}

TEST(ProjectResolution, SettingsPathWithoutConfigBase) {
  grixtest::ScopedEnv env;
  env.set("XDG_CONFIG_HOME", std::nullopt);
  env.set("HOME", std::nullopt);
  EXPECT_EQ(kicadSettingsPath("9.0"), "");
  EXPECT_EQ(kicadSettingsPath(""), "");
}

// A config tree: each entry is a relative path below <base>/kicad and what to
// put there: "file" (a readable kicad.json), "dir", "dangling" (a link to
// nothing), or "link:<target>" (a link to another entry).
struct Entry {
  std::string rel;
  std::string kind;
};

void build(const std::string& kicad, const std::vector<Entry>& entries) {
  fs::create_directories(kicad);
  for (const auto& e : entries) {
    const fs::path p = fs::path(kicad) / e.rel;
    fs::create_directories(p.parent_path());
    if (e.kind == "file") {
      FILE* f = std::fopen(p.c_str(), "w");
      ASSERT_NE(f, nullptr);
      std::fputs("{}", f);
      std::fclose(f);
    } else if (e.kind == "dir") {
      fs::create_directories(p);
    } else if (e.kind == "dangling") {
      fs::create_symlink(fs::path(kicad) / "nowhere", p);
    } else if (e.kind.rfind("link:", 0) == 0) {
      fs::create_symlink(fs::path(kicad) / e.kind.substr(5), p);
    }
  }
}

TEST(ProjectResolution, SettingsPathScansForTheGreatestReadable) {
  struct Case {
    const char* name;
    std::vector<Entry> entries;
    std::string want;  // below <base>/kicad, or "" for none
  };
  const Case cases[] = {
      {"three versions", {{"7.0/kicad.json", "file"}, {"8.0/kicad.json", "file"}, {"9.0/kicad.json", "file"}},
       "9.0/kicad.json"},
      {"byte-wise, so 9.0 beats 10.0", {{"10.0/kicad.json", "file"}, {"9.0/kicad.json", "file"}},
       "9.0/kicad.json"},
      {"a folder without kicad.json is passed over", {{"8.0/kicad.json", "file"}, {"9.0/colors", "dir"}},
       "8.0/kicad.json"},
      // Root opens anything, so the unreadable candidates here are ones that
      // fail for root too: a dangling link, and a kicad.json inside a folder
      // that is really a plain file.
      {"dangling kicad.json is passed over", {{"8.0/kicad.json", "file"}, {"9.0/kicad.json", "dangling"}},
       "8.0/kicad.json"},
      {"a plain file is not a folder", {{"8.0/kicad.json", "file"}, {"9.0", "file"}}, "8.0/kicad.json"},
      {"links to folders are followed", {{"0target/kicad.json", "file"}, {"9.0", "link:0target"}},
       "9.0/kicad.json"},
      {"a dangling folder link is passed over", {{"8.0/kicad.json", "file"}, {"9.0", "dangling"}},
       "8.0/kicad.json"},
      {"any name counts", {{"9.0/kicad.json", "file"}, {"backup/kicad.json", "file"}},
       "backup/kicad.json"},
      {"nothing readable", {{"9.0", "dir"}}, ""},
      {"empty folder", {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    grixtest::TempDir tmp;
    const std::string kicad = tmp.path() + "/kicad";
    build(kicad, c.entries);
    grixtest::ScopedEnv env;
    env.set("XDG_CONFIG_HOME", tmp.path());
    EXPECT_EQ(kicadSettingsPath(""), c.want.empty() ? "" : kicad + "/" + c.want);
  }
}

TEST(ProjectResolution, SettingsPathWithoutKicadFolder) {
  grixtest::TempDir tmp;
  grixtest::ScopedEnv env;
  env.set("XDG_CONFIG_HOME", tmp.path());
  EXPECT_EQ(kicadSettingsPath(""), "");
  env.set("XDG_CONFIG_HOME", tmp.write("plain", "x"));
  EXPECT_EQ(kicadSettingsPath(""), "");
}

// Permission bits stop only an unprivileged user.
TEST(ProjectResolution, SettingsPathSkipsUnreadableFiles) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads files whatever their mode";
  grixtest::TempDir tmp;
  const std::string kicad = tmp.path() + "/kicad";
  build(kicad, {{"8.0/kicad.json", "file"}, {"9.0/kicad.json", "file"}});
  ASSERT_EQ(chmod((kicad + "/9.0/kicad.json").c_str(), 0), 0);
  grixtest::ScopedEnv env;
  env.set("XDG_CONFIG_HOME", tmp.path());
  EXPECT_EQ(kicadSettingsPath(""), kicad + "/8.0/kicad.json");
  ASSERT_EQ(chmod(kicad.c_str(), 0), 0);
  EXPECT_EQ(kicadSettingsPath(""), "");  // the listing itself fails: no throw, no result
}

TEST(ProjectResolution, ReadOpenProjects) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"two entries", R"({"system": {"open_projects": ["/p/a/A.kicad_pro", "/p/b/B.kicad_pro"]}})",
       {"/p/a/A.kicad_pro", "/p/b/B.kicad_pro"}},
      {"escapes decoded", R"({"open_projects": ["C:\\work\\Amp.kicad_pro", "/p/\u00c4\"q.kicad_pro"]})",
       {"C:\\work\\Amp.kicad_pro", "/p/\xC3\x84\"q.kicad_pro"}},
      {"brackets and commas inside strings", R"({"open_projects": ["/p/[a], ]b.kicad_pro"]})",
       {"/p/[a], ]b.kicad_pro"}},
      {"empty array", R"({"open_projects": [], "other": ["/x.kicad_pro"]})", {}},
      {"key missing", R"({"file_history": ["/x.kicad_pro"]})", {}},
      {"unquoted key is no key", R"({open_projects: ["/x.kicad_pro"]})", {}},
      {"no bracket after the key", R"({"x": ["/a.kicad_pro"], "open_projects": null})", {}},
      {"the first bracket after the key, even a later value's",
       R"({"open_projects": null, "recent": ["/r.kicad_pro"]})", {"/r.kicad_pro"}},
      {"non-string elements skipped", R"({"open_projects": [1, true, "/a.kicad_pro", null]})",
       {"/a.kicad_pro"}},
      {"empty string kept", R"({"open_projects": ["", "/a.kicad_pro"]})", {"", "/a.kicad_pro"}},
      {"unclosed array ends with the text", R"({"open_projects": ["/a.kicad_pro", "/b)",
       {"/a.kicad_pro", "/b"}},
      {"the key as a value counts", R"({"k": "open_projects", "v": ["/v.kicad_pro"]})", {"/v.kicad_pro"}},
      {"empty text", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(readOpenProjects(c.text), c.want);
  }
}

TEST(ProjectResolution, ReadOpenProjectsOfCapturedKicadJson) {
  const std::string text = grixtest::slurp(grixtest::kicadFixture("kicad.json"));
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(readOpenProjects(text),
            std::vector<std::string>{"/home/user/projects/complex_hierarchy/complex_hierarchy.kicad_pro"});
}

TEST(ProjectResolution, MatchProject) {
  const std::string onlyOne = "(stem did not match; only one project open, using it)\n\n";
  struct Case {
    const char* name;
    std::string fileName;
    std::vector<std::string> projects;
    std::string want;
    std::string report;
  };
  const Case cases[] = {
      {"case ignored, list order decides", "amp.kicad_sch", {"/p/a/Amp.kicad_pro", "/p/b/amp.kicad_pro"},
       "/p/a/Amp.kicad_pro", ""},
      {"directories do not take part", "amp.kicad_sch", {"/amp/x.kicad_pro", "/q/AMP.kicad_pro"},
       "/q/AMP.kicad_pro", ""},
      {"only one project, no match", "amp.kicad_sch", {"/p/x/Other.kicad_pro"}, "/p/x/Other.kicad_pro",
       onlyOne},
      {"only one project that matches: no line", "Other.kicad_sch", {"/p/x/other.kicad_pro"},
       "/p/x/other.kicad_pro", ""},
      {"two projects, neither matching", "amp.kicad_sch", {"/p/x.kicad_pro", "/p/y.kicad_pro"}, "", ""},
      {"no projects", "amp.kicad_sch", {}, "", ""},
      {"backslash separates", "Amp.kicad_sch", {"C:\\work\\amp.kicad_pro", "/p/z.kicad_pro"},
       "C:\\work\\amp.kicad_pro", ""},
      {"only the last extension goes", "my.amp.kicad_sch", {"/p/amp.kicad_pro", "/p/My.Amp.kicad_pro"},
       "/p/My.Amp.kicad_pro", ""},
      {"non-ASCII case is not folded", "\xC3\xA4mp.kicad_sch", {"/p/\xC3\x84mp.kicad_pro", "/p/z.kicad_pro"},
       "", ""},
      {"an empty only entry still counts as none", "amp.kicad_sch", {""}, "", onlyOne},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ostringstream report;
    report << "before\n";
    EXPECT_EQ(matchProject(c.fileName, c.projects, report), c.want);
    EXPECT_EQ(report.str(), "before\n" + c.report);
  }
}

}  // namespace
}  // namespace grix
