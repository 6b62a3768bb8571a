// Project resolution: the data version from the install path, the settings
// file found in a real folder tree, the open-project list scanned out of
// kicad.json, the stem match, the look into a project folder, and the order
// of the three sources.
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
  // A folder name counts only if it is wholly numbers joined by dots, with at least one dot: "10",
  // "9.0-rc" and "ver9.0" all fail. The folder need not be the executable's parent, as "9.0" three
  // levels up in the first row shows.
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
  // Both sides start from the running test's own path, so this holds wherever the test is built,
  // with or without a version folder above it.
  EXPECT_EQ(kicadDataVersion(), kicadDataVersionOf(ownExePath()));
}

TEST(ProjectResolution, VersionFoldersCompareByTheirNumbers) {
  struct Case {
    const char* a;
    const char* b;
    bool before;  // a comes before b
  };
  // The order must be strict, so equal names give false both ways, and "9.0" against "9.00" falls
  // back to bytes to stay decided. The 20-digit and 21-digit parts show that a part may not be
  // squeezed into a 64-bit integer. "10" and "9" have no dot and so are plain names, where '1'
  // sorts before '9'.
  const Case cases[] = {
      {"9.0", "10.0", true},
      {"10.0", "9.0", false},
      {"9.0", "9.1", true},
      {"9.0", "9.0.1", true},    // a missing part counts as zero
      {"9.10", "9.9", false},    // parts are numbers, not digits
      {"09.0", "10.0", true},    // leading zeros do not count
      {"9.0", "9.00", true},     // equal in number: byte-wise
      {"9.00", "9.0", false},
      {"9.0", "9.0", false},
      {"99999999999999999999.0", "100000000000000000000.0", true},  // beyond 64 bits
      {"backup", "9.0", true},   // any other name before a version
      {"9.0", "backup", false},
      {"10", "9", true},         // neither is a version: byte-wise
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(versionBefore(c.a, c.b), c.before);
  }
}

TEST(ProjectResolution, SettingsPathForAKnownVersionIsNotChecked) {
  grixtest::ScopedEnv env;
  // Given a version, the path is only put together from the base, "kicad", the version and the
  // file name. Nothing has to exist below /c for this to pass.
  env.set("XDG_CONFIG_HOME", "/c");
  EXPECT_EQ(kicadSettingsPath("9.0"), "/c/kicad/9.0/kicad.json");
}

TEST(ProjectResolution, SettingsPathWithoutConfigBase) {
  grixtest::ScopedEnv env;
  // With both variables unset there is no base to build on, so the answer is empty whether or not
  // a version is given.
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

// Lays out one case's tree. The kicad folder is made even when there are no entries, so "empty
// folder" differs from a folder that is missing. Each rel must be relative, since joining an
// absolute path would replace the base.
void build(const std::string& kicad, const std::vector<Entry>& entries) {
  fs::create_directories(kicad);
  for (const auto& e : entries) {
    const fs::path p = fs::path(kicad) / e.rel;
    // Parents are made for every kind, so "9.0/colors" also creates a 9.0 folder that holds no
    // kicad.json.
    fs::create_directories(p.parent_path());
    if (e.kind == "file") {
      FILE* f = std::fopen(p.c_str(), "w");
      // ASSERT_NE needs a function that returns void, and it leaves only build(): the calling test
      // goes on with the failure recorded.
      ASSERT_NE(f, nullptr);
      std::fputs("{}", f);
      std::fclose(f);
    } else if (e.kind == "dir") {
      fs::create_directories(p);
    } else if (e.kind == "dangling") {
      // The link points at a name that no case creates, so the entry shows up in a listing but
      // cannot be opened.
      fs::create_symlink(fs::path(kicad) / "nowhere", p);
    } else if (e.kind.rfind("link:", 0) == 0) {
      // Cuts off the five characters of "link:" and links to the full path, so "link:0target"
      // leads to <kicad>/0target from any depth.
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
  // The scan picks the greatest folder in the order of versionBefore() whose kicad.json can be
  // read. With 9.0.1, 9.0 and an empty 10.0, the last is greatest but has no file, so 9.0.1 wins.
  // In the link row both folders lead to the same file; 9.0 is the version, and the answer keeps
  // the link's path. With "10", "9" and "backup" none is a version, and 'b' is the greatest first
  // byte.
  const Case cases[] = {
      {"three versions", {{"7.0/kicad.json", "file"}, {"8.0/kicad.json", "file"}, {"9.0/kicad.json", "file"}},
       "9.0/kicad.json"},
      {"as versions, so 10.0 beats 9.0", {{"9.0/kicad.json", "file"}, {"10.0/kicad.json", "file"}},
       "10.0/kicad.json"},
      {"a later patch folder beats its release", {{"9.0.1/kicad.json", "file"}, {"9.0/kicad.json", "file"}, {"10.0", "dir"}},
       "9.0.1/kicad.json"},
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
      {"a version folder beats any other name", {{"9.0/kicad.json", "file"}, {"backup/kicad.json", "file"}},
       "9.0/kicad.json"},
      {"without a version folder any name counts, byte-wise",
       {{"10/kicad.json", "file"}, {"backup/kicad.json", "file"}, {"9/kicad.json", "file"}},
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
    // An empty version asks for the scan. Nothing found must come back as an empty string, not as
    // the bare kicad folder.
    EXPECT_EQ(kicadSettingsPath(""), c.want.empty() ? "" : kicad + "/" + c.want);
  }
}

TEST(ProjectResolution, SettingsPathWithoutKicadFolder) {
  grixtest::TempDir tmp;
  grixtest::ScopedEnv env;
  env.set("XDG_CONFIG_HOME", tmp.path());
  EXPECT_EQ(kicadSettingsPath(""), "");
  // Now the base itself is a plain file, so no kicad folder can exist below it. This too must end
  // in an empty answer.
  env.set("XDG_CONFIG_HOME", tmp.write("plain", "x"));
  EXPECT_EQ(kicadSettingsPath(""), "");
}

// Permission bits stop only an unprivileged user.
TEST(ProjectResolution, SettingsPathSkipsUnreadableFiles) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads files whatever their mode";
  grixtest::TempDir tmp;
  const std::string kicad = tmp.path() + "/kicad";
  build(kicad, {{"8.0/kicad.json", "file"}, {"9.0/kicad.json", "file"}});
  // 9.0 would win by its number, but its file can no longer be opened, so the scan has to settle
  // for 8.0.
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
  // An empty text would also give an empty list, so this tells a fixture that was not read from a
  // scan that went wrong.
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(readOpenProjects(text),
            std::vector<std::string>{"/home/user/projects/complex_hierarchy/complex_hierarchy.kicad_pro"});
}

TEST(ProjectResolution, MatchProject) {
  using By = ChosenBy;
  struct Case {
    const char* name;
    std::string fileName;
    std::vector<std::string> projects;
    std::string want;
    ChosenBy by;
  };
  // Stems are compared first, and the only-one rule applies just when no stem matches, so a single
  // matching project reports kStem. "my.amp.kicad_sch" has the stem "my.amp", which fits
  // My.Amp.kicad_pro but not amp.kicad_pro. In the last row ".kicad_sch" has an empty stem and
  // matches the empty entry, yet the result is kNothing: an empty path must never pass for a
  // project.
  const Case cases[] = {
      {"case ignored, list order decides", "amp.kicad_sch", {"/p/a/Amp.kicad_pro", "/p/b/amp.kicad_pro"},
       "/p/a/Amp.kicad_pro", By::kStem},
      {"directories do not take part", "amp.kicad_sch", {"/amp/x.kicad_pro", "/q/AMP.kicad_pro"},
       "/q/AMP.kicad_pro", By::kStem},
      {"only one project, no match", "amp.kicad_sch", {"/p/x/Other.kicad_pro"}, "/p/x/Other.kicad_pro",
       By::kOnlyOneOpen},
      {"only one project that matches", "Other.kicad_sch", {"/p/x/other.kicad_pro"},
       "/p/x/other.kicad_pro", By::kStem},
      {"two projects, neither matching", "amp.kicad_sch", {"/p/x.kicad_pro", "/p/y.kicad_pro"}, "",
       By::kNothing},
      {"no projects", "amp.kicad_sch", {}, "", By::kNothing},
      {"backslash separates", "Amp.kicad_sch", {"C:\\work\\amp.kicad_pro", "/p/z.kicad_pro"},
       "C:\\work\\amp.kicad_pro", By::kStem},
      {"only the last extension goes", "my.amp.kicad_sch", {"/p/amp.kicad_pro", "/p/My.Amp.kicad_pro"},
       "/p/My.Amp.kicad_pro", By::kStem},
      {"non-ASCII case is not folded", "\xC3\xA4mp.kicad_sch", {"/p/\xC3\x84mp.kicad_pro", "/p/z.kicad_pro"},
       "", By::kNothing},
      {"an empty only entry counts as none", "amp.kicad_sch", {""}, "", By::kNothing},
      {"an empty entry that matches counts as none", ".kicad_sch", {"", "/p/a.kicad_pro"}, "",
       By::kNothing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectChoice got = matchProject(c.fileName, c.projects);
    EXPECT_EQ(got.projectFile, c.want);
    EXPECT_EQ(got.by, c.by);
    EXPECT_EQ(got.found(), c.by != By::kNothing);
  }
}

// A project folder: entries below it, "file" or "dir", as in build().
TEST(ProjectResolution, ProjectInFolder) {
  struct Case {
    const char* name;
    std::vector<Entry> entries;  // below <tmp>/p
    std::string folder;          // below <tmp>; "" for <tmp>/p itself
    std::string stem;
    FolderLook look;
    std::string file;  // below <tmp>/p, when found
  };
  // An exact name beats byte order: 'A' sorts before 'a', yet amp.kicad_pro is taken over
  // AMP.kicad_pro. Without an exact name the first in byte order wins, here Amp.kicad_pro, and the
  // extension's case is ignored as well. An empty stem finds nothing even though a file named just
  // ".kicad_pro" is there.
  const Case cases[] = {
      {"the project named like the schematic", {{"amp.kicad_pro", "file"}, {"other.kicad_pro", "file"}},
       "", "amp", FolderLook::kFound, "amp.kicad_pro"},
      {"case ignored, the exact name first", {{"AMP.kicad_pro", "file"}, {"amp.kicad_pro", "file"}},
       "", "amp", FolderLook::kFound, "amp.kicad_pro"},
      {"case ignored, byte-wise first", {{"amp.KiCad_Pro", "file"}, {"Amp.kicad_pro", "file"}}, "",
       "amp", FolderLook::kFound, "Amp.kicad_pro"},
      {"a folder trailing a separator, as KiCad writes it", {{"amp.kicad_pro", "file"}}, "p/", "amp",
       FolderLook::kFound, "amp.kicad_pro"},
      {"another project only", {{"other.kicad_pro", "file"}}, "", "amp", FolderLook::kNoProject, ""},
      {"a folder named like the project is no project", {{"amp.kicad_pro", "dir"}}, "", "amp",
       FolderLook::kNoProject, ""},
      {"a link to a project file counts", {{"real/amp.kicad_pro", "file"}, {"amp.kicad_pro", "link:real/amp.kicad_pro"}},
       "", "amp", FolderLook::kFound, "amp.kicad_pro"},
      {"no stem, nothing to look for", {{".kicad_pro", "file"}}, "", "", FolderLook::kNoProject, ""},
      {"the folder missing", {}, "gone", "amp", FolderLook::kNoFolder, ""},
      {"a file is no folder", {{"amp.kicad_pro", "file"}}, "p/amp.kicad_pro", "amp",
       FolderLook::kNoFolder, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    grixtest::TempDir tmp;
    const std::string p = tmp.path() + "/p";
    build(p, c.entries);
    const std::string folder = c.folder.empty() ? p : tmp.path() + "/" + c.folder;
    FolderProject got = projectInFolder(folder, c.stem);
    // The folder comes back as it was given, with any trailing separator, while the project path
    // below must hold a single one: "p/" still gives p/amp.kicad_pro.
    EXPECT_EQ(got.folder, folder);
    EXPECT_EQ(got.stem, c.stem);
    EXPECT_EQ(got.look, c.look);
    EXPECT_EQ(got.projectFile, c.file.empty() ? "" : p + "/" + c.file);
  }
  // An empty folder name must count as no folder and not as the current directory.
  EXPECT_EQ(projectInFolder("", "amp").look, FolderLook::kNoFolder);
}

// The three sources in order: KiCad's own project for the document, then
// KIPRJMOD, then kicad.json; a later one is looked at only while no earlier
// one named the project.
TEST(ProjectResolution, ResolveProjectTakesTheSourcesInOrder) {
  grixtest::TempDir tmp;
  // The doc folder holds both board and amp, so the result shows which name was searched for. The
  // other folder holds no amp, which forces a step on to kicad.json. The /k paths listed there do
  // not exist, since entries from that list are taken without a look at the disk.
  const std::string amp = tmp.path() + "/amp", doc = tmp.path() + "/doc", other = tmp.path() + "/other";
  tmp.write("amp/amp.kicad_pro", "{}");
  tmp.write("doc/board.kicad_pro", "{}");
  tmp.write("doc/amp.kicad_pro", "{}");
  tmp.write("other/other.kicad_pro", "{}");
  tmp.write("c/kicad/9.0/kicad.json", R"({"open_projects": ["/k/amp.kicad_pro", "/k/b.kicad_pro"]})");
  grixtest::ScopedEnv env;
  env.set("XDG_CONFIG_HOME", tmp.path() + "/c");
  // The 9.0 in this path is what leads to c/kicad/9.0/kicad.json.
  const std::string exe = "/i/9.0/plugins/grix/grix";
  struct Case {
    const char* name;
    ProjectSources sources;
    bool document, kiprjmod, settings;  // which sources were looked at
    std::string want;
    ChosenBy by;
  };
  // The sources stand in this order: schematic file name, project name and folder from the
  // document, KIPRJMOD, executable. An empty folder means that the source is skipped and its flag
  // stays false; a folder that is missing or holds no fitting project is still marked as looked
  // at. The last row has two open projects and no matching stem, so the only-one rule cannot help.
  const Case cases[] = {
      {"the document's project comes first", {"amp.kicad_sch", "board", doc, amp, exe}, true, false,
       false, doc + "/board.kicad_pro", ChosenBy::kDocument},
      {"a document project without a name: the schematic's stem", {"amp.kicad_sch", "", doc, "", exe},
       true, false, false, doc + "/amp.kicad_pro", ChosenBy::kDocument},
      {"a document project that is not there: KIPRJMOD", {"amp.kicad_sch", "gone", doc, amp, exe}, true,
       true, false, amp + "/amp.kicad_pro", ChosenBy::kKiprjmod},
      {"KIPRJMOD holding the schematic's project", {"amp.kicad_sch", "", "", amp, exe}, false, true,
       false, amp + "/amp.kicad_pro", ChosenBy::kKiprjmod},
      {"KIPRJMOD holding another project: kicad.json", {"amp.kicad_sch", "", "", other, exe}, false,
       true, true, "/k/amp.kicad_pro", ChosenBy::kStem},
      {"KIPRJMOD missing: kicad.json", {"amp.kicad_sch", "", "", tmp.path() + "/gone", exe}, false,
       true, true, "/k/amp.kicad_pro", ChosenBy::kStem},
      {"nothing from KiCad: kicad.json", {"amp.kicad_sch", "", "", "", exe}, false, false, true,
       "/k/amp.kicad_pro", ChosenBy::kStem},
      {"kicad.json without a match", {"c.kicad_sch", "", "", "", exe}, false, false, true, "",
       ChosenBy::kNothing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Resolution r = resolveProject(c.sources);
    EXPECT_EQ(r.lookedAtDocument, c.document);
    EXPECT_EQ(r.lookedAtKiprjmod, c.kiprjmod);
    EXPECT_EQ(r.lookedAtSettings, c.settings);
    EXPECT_EQ(r.choice.projectFile, c.want);
    EXPECT_EQ(r.choice.by, c.by);
    if (c.settings) {
      EXPECT_EQ(r.dataVersion, "9.0");
      EXPECT_EQ(r.settingsPath, tmp.path() + "/c/kicad/9.0/kicad.json");
      EXPECT_TRUE(r.settingsRead);
      EXPECT_EQ(r.openProjects, (std::vector<std::string>{"/k/amp.kicad_pro", "/k/b.kicad_pro"}));
    } else {
      EXPECT_EQ(r.settingsPath, "");  // kicad.json was not looked for
    }
  }
  // What the looks found, for the report.
  Resolution missing = resolveProject({"amp.kicad_sch", "gone", doc, tmp.path() + "/gone", exe});
  // The two looks search for different names: the document's look uses the project name that came
  // with it, "gone", and KIPRJMOD's uses the schematic's stem, "amp".
  EXPECT_EQ(missing.document.look, FolderLook::kNoProject);
  EXPECT_EQ(missing.document.stem, "gone");
  EXPECT_EQ(missing.kiprjmod.look, FolderLook::kNoFolder);
  EXPECT_EQ(missing.kiprjmod.stem, "amp");

  // No version folder above the executable and no kicad.json to read.
  env.set("XDG_CONFIG_HOME", tmp.path() + "/nothing");
  // With no version in the path the settings lookup falls back to the scan, and the base does not
  // exist, so each settings field must stay at its empty value.
  Resolution unread = resolveProject({"amp.kicad_sch", "", "", "", "/usr/bin/grix"});
  EXPECT_EQ(unread.dataVersion, "");
  EXPECT_EQ(unread.settingsPath, "");
  EXPECT_FALSE(unread.settingsRead);
  EXPECT_FALSE(unread.choice.found());
}

}  // namespace
}  // namespace grix
