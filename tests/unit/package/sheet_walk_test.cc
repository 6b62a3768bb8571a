// The choice of the files to send, on small real trees in a temporary folder:
// path normalisation, the walk's order and naming, the project files, the
// listing in the report, and what is refused.
#include "package/sheet_walk.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "sheet_text.h"
#include "test_env.h"

namespace fs = std::filesystem;

namespace grix {
namespace {

using grixtest::schematic9;
using grixtest::sheet6;
using grixtest::symbol6;
using grixtest::TempDir;
using Names = std::vector<std::string>;

std::string realPath(const std::string& path) { return fs::canonical(path).string(); }

struct Collected {
  std::vector<ZipEntry> members;
  std::string report;
  Names names() const {
    Names out;
    for (const ZipEntry& m : members) out.push_back(m.archiveName);
    return out;
  }
};

Collected collect(const std::string& dir, const std::string& root) {
  std::ostringstream report;
  Collected c;
  c.members = collectMembers(dir, root, report);
  c.report = report.str();
  return c;
}

TEST(Canonical, ResolvesWhatExistsAndNormalisesTheRest) {
  TempDir t;
  const std::string base = realPath(t.path());
  fs::create_directories(base + "/real/sub");
  fs::create_directory_symlink(base + "/real", base + "/link");
  fs::create_symlink("loop", base + "/loop");  // a link to itself: probing fails
  struct Case {
    std::string in, out;
  };
  const std::vector<Case> cases = {
      {base + "/real/sub", base + "/real/sub"},
      {base + "\\real\\sub\\a.kicad_sch", base + "/real/sub/a.kicad_sch"},
      {base + "//real/./sub/../x.kicad_sch", base + "/real/x.kicad_sch"},
      {base + "/link/sub/a.kicad_sch", base + "/real/sub/a.kicad_sch"},
      {base + "/link/../real", base + "/real"},  // the link is resolved before ".." applies
      {base + "/real/", base + "/real"},
      {base + "/none/", base + "/none/"},
      {base + "/none/../none2/./b", base + "/none2/b"},
      {base + "/loop/../x/./y", base + "/x/y"},
      {base + "\\loop\\..\\x", base + "/x"},
  };
  for (const Case& c : cases) EXPECT_EQ(canonical(c.in), c.out) << c.in;
}

TEST(Canonical, RelativePathsAreTakenFromTheWorkingDirectory) {
  TempDir t;
  const std::string base = realPath(t.path());
  fs::create_directories(base + "/proj");
  const fs::path before = fs::current_path();
  fs::current_path(base);
  const std::string rel = canonical("proj/../proj/./a.kicad_sch");
  const std::string dot = canonical(".");
  fs::current_path(before);
  EXPECT_EQ(rel, base + "/proj/a.kicad_sch");
  EXPECT_EQ(dot, base);
}

// A tree of files, each a path below the project folder (which may climb out
// with "..") and its text; "{P}" in a text stands for the project folder.
struct TreeCase {
  const char* what;
  std::vector<std::pair<std::string, std::string>> files;
  std::string root;
  Names names;
};

TEST(CollectMembers, WalksTheHierarchyDepthFirstEachSheetOnce) {
  const std::string kicad6 = "(kicad_sch (version 20211123) (generator eeschema)\n" +
                             symbol6("leaf.kicad_sch") +
                             sheet6("Sheet name", "Sheet file", "deeper.kicad_sch") + ")\n";
  const std::vector<TreeCase> cases = {
      {"the last reference is taken first, with its whole subtree",
       {{"root.kicad_sch", schematic9({"a.kicad_sch", "b.kicad_sch"})},
        {"a.kicad_sch", schematic9({"c.kicad_sch"})},
        {"b.kicad_sch", schematic9()},
        {"c.kicad_sch", schematic9()}},
       "root.kicad_sch",
       {"root.kicad_sch", "b.kicad_sch", "a.kicad_sch", "c.kicad_sch"}},
      {"a sub-sheet used by three sheet symbols is taken once",
       {{"root.kicad_sch", schematic9({"s.kicad_sch", "s.kicad_sch", "s.kicad_sch"})}, {"s.kicad_sch", schematic9()}},
       "root.kicad_sch",
       {"root.kicad_sch", "s.kicad_sch"}},
      {"self references and cycles end",
       {{"root.kicad_sch", schematic9({"root.kicad_sch", "x.kicad_sch"})},
        {"x.kicad_sch", schematic9({"y.kicad_sch", "x.kicad_sch"})},
        {"y.kicad_sch", schematic9({"x.kicad_sch", "../proj/root.kicad_sch"})}},
       "root.kicad_sch",
       {"root.kicad_sch", "x.kicad_sch", "y.kicad_sch"}},
      {"a missing sheet is skipped and the rest taken",
       {{"root.kicad_sch", schematic9({"gone.kicad_sch", "a.kicad_sch"})}, {"a.kicad_sch", schematic9({"gone.kicad_sch"})}},
       "root.kicad_sch",
       {"root.kicad_sch", "a.kicad_sch"}},
      {"names differing only in letter case are one sheet: the first taken wins",
       {{"root.kicad_sch", schematic9({"Sub.kicad_sch", "sub.kicad_sch"})},
        {"Sub.kicad_sch", schematic9()},
        {"sub.kicad_sch", schematic9()}},
       "root.kicad_sch",
       {"root.kicad_sch", "sub.kicad_sch"}},
      {"references are relative to the referencing sheet's folder",
       {{"root.kicad_sch", schematic9({"power/reg.kicad_sch"})},
        {"power/reg.kicad_sch", schematic9({"filt.kicad_sch", "../top2.kicad_sch"})},
        {"power/filt.kicad_sch", schematic9()},
        {"top2.kicad_sch", schematic9()}},
       "root.kicad_sch",
       {"root.kicad_sch", "power/reg.kicad_sch", "top2.kicad_sch", "power/filt.kicad_sch"}},
      {"backslash separators and dot segments in references",
       {{"root.kicad_sch", schematic9({"power\\\\reg.kicad_sch", "./x/../a.kicad_sch"})},
        {"power/reg.kicad_sch", schematic9()},
        {"a.kicad_sch", schematic9()}},
       "root.kicad_sch",
       {"root.kicad_sch", "a.kicad_sch", "power/reg.kicad_sch"}},
      {"a root sheet named with backslashes",
       {{"sub/top.kicad_sch", schematic9({"leaf.kicad_sch"})}, {"sub/leaf.kicad_sch", schematic9()}},
       "sub\\top.kicad_sch",
       {"sub/top.kicad_sch", "sub/leaf.kicad_sch"}},
      {"an absolute reference is opened as it stands",
       {{"root.kicad_sch", schematic9({"{P}/deep/abs.kicad_sch"})},
        {"deep/abs.kicad_sch", schematic9({"{P}/deep/abs.kicad_sch", "{P}\\\\root.kicad_sch"})}},
       "root.kicad_sch",
       {"root.kicad_sch", "deep/abs.kicad_sch"}},
      {"a KiCad 6 sub-sheet's (id 1) sheet file is followed, a symbol's value is not",
       {{"root.kicad_sch", schematic9({"old.kicad_sch"})},
        {"old.kicad_sch", kicad6},
        {"deeper.kicad_sch", schematic9()},
        {"leaf.kicad_sch", schematic9()}},
       "root.kicad_sch",
       {"root.kicad_sch", "old.kicad_sch", "deeper.kicad_sch"}},
      {"a root sheet that is not a schematic: nothing is followed",
       {{"root.kicad_sch", "\"Sheetfile\" \"a.kicad_sch\""}, {"a.kicad_sch", schematic9()}},
       "root.kicad_sch",
       {}},
      {"a missing root sheet", {{"a.kicad_sch", schematic9()}}, "root.kicad_sch", {}},
  };
  for (const TreeCase& c : cases) {
    TempDir t;
    const std::string proj = realPath(t.path()) + "/proj";
    fs::create_directories(proj);
    for (auto [rel, text] : c.files) {
      for (size_t at; (at = text.find("{P}")) != std::string::npos;) text.replace(at, 3, proj);
      t.write("proj/" + rel, text);
    }
    Collected got = collect(proj, c.root);
    EXPECT_EQ(got.names(), c.names) << c.what;
    for (const ZipEntry& m : got.members) EXPECT_EQ(m.diskPath, realPath(m.diskPath)) << c.what;
  }
}

TEST(CollectMembers, ListingShowsTwelveNamesAndCountsTheRest) {
  for (int sheets : {11, 12, 15}) {
    TempDir t;
    Names refs, expected{"root.kicad_sch"};
    for (int i = sheets - 1; i >= 1; --i) refs.push_back("s" + std::to_string(i) + ".kicad_sch");
    for (int i = 1; i < sheets; ++i) {
      t.write("s" + std::to_string(i) + ".kicad_sch", schematic9());
      expected.push_back("s" + std::to_string(i) + ".kicad_sch");
    }
    t.write("root.kicad_sch", schematic9(refs));
    Collected got = collect(t.path(), "root.kicad_sch");
    ASSERT_EQ(got.names(), expected);
    std::string listing = "files to submit (" + std::to_string(sheets) + ", sheet hierarchy followed):\n";
    for (int i = 0; i < std::min(sheets, 12); ++i) listing += "  " + expected[i] + "\n";
    if (sheets > 12) listing += "  ... and " + std::to_string(sheets - 12) + " more\n";
    EXPECT_EQ(got.report, listing + "\n") << sheets;
  }
}

TEST(CollectMembers, SheetsOutsideTheProjectAreNamedByFileAndListed) {
  TempDir t;
  const std::string base = realPath(t.path());
  t.write("p/amp/root.kicad_sch",
          schematic9({"../shared/lib.kicad_sch", "../other/lib.kicad_sch", "../amp2/x.kicad_sch", "in.kicad_sch"}));
  t.write("p/amp/in.kicad_sch", schematic9());
  t.write("p/shared/lib.kicad_sch", schematic9());
  t.write("p/other/lib.kicad_sch", schematic9());
  t.write("p/amp2/x.kicad_sch", schematic9());  // a sibling whose name starts like the project's
  Collected got = collect(base + "/p/amp", "root.kicad_sch");
  EXPECT_EQ(got.names(), (Names{"root.kicad_sch", "in.kicad_sch", "x.kicad_sch", "lib.kicad_sch", "lib.kicad_sch"}));
  EXPECT_EQ(got.members[3].diskPath, base + "/p/other/lib.kicad_sch");
  EXPECT_EQ(got.report,
            "files to submit (5, sheet hierarchy followed):\n"
            "  root.kicad_sch\n  in.kicad_sch\n  x.kicad_sch\n  lib.kicad_sch\n  lib.kicad_sch\n"
            "\n  3 sheet(s) live OUTSIDE the project dir:\n"
            "    " + base + "/p/amp2/x.kicad_sch\n"
            "    " + base + "/p/other/lib.kicad_sch\n"
            "    " + base + "/p/shared/lib.kicad_sch\n"
            "\n");
}

TEST(CollectMembers, OutsideBlockListsFourPathsButCountsAll) {
  TempDir t;
  const std::string base = realPath(t.path());
  Names refs;
  for (int i = 5; i >= 1; --i) {
    refs.push_back("../o" + std::to_string(i) + "/x.kicad_sch");
    t.write("o" + std::to_string(i) + "/x.kicad_sch", schematic9());
  }
  t.write("proj/root.kicad_sch", schematic9(refs));
  Collected got = collect(base + "/proj", "root.kicad_sch");
  ASSERT_EQ(got.members.size(), 6u);
  std::string block = "\n  5 sheet(s) live OUTSIDE the project dir:\n";
  for (int i = 1; i <= 4; ++i) block += "    " + base + "/o" + std::to_string(i) + "/x.kicad_sch\n";
  EXPECT_NE(got.report.find(block + "\n"), std::string::npos) << got.report;
  EXPECT_EQ(got.report.find("/o5/"), std::string::npos);
}

TEST(CollectMembers, OnlyKicadSchematicsTravel) {
  TempDir t;
  const std::string base = realPath(t.path());
  const std::string proj = base + "/user/projects/amp";
  // A downloaded project pointing at the user's key; the key's text even
  // carries a reference, which must not be followed either.
  t.write("user/.ssh/id_rsa", "-----BEGIN OPENSSH PRIVATE KEY-----\n\"Sheetfile\" \"notes.kicad_sch\"\n");
  t.write("user/.ssh/notes.kicad_sch", schematic9());
  t.write("user/projects/amp/good.kicad_sch", schematic9());
  fs::create_directories(proj + "/folder.kicad_sch");
  ASSERT_EQ(mkfifo((proj + "/pipe.kicad_sch").c_str(), 0600), 0);  // opening it would block
  t.write("user/projects/amp/amp.kicad_sch",
          schematic9({"../../.ssh/id_rsa", "/dev/zero", "pipe.kicad_sch", "folder.kicad_sch", "amp.kicad_pro",
               "good.kicad_sch"}));
  t.write("user/projects/amp/amp.kicad_pro", "{\n  \"meta\": {\"filename\": \"amp.kicad_pro\"}\n}\n");
  Collected got = collect(proj, "amp.kicad_sch");
  EXPECT_EQ(got.names(), (Names{"amp.kicad_sch", "good.kicad_sch", "amp.kicad_pro"}));
  EXPECT_EQ(got.report,
            "files to submit (3, sheet hierarchy followed):\n"
            "  amp.kicad_sch\n  good.kicad_sch\n  amp.kicad_pro\n"
            "\n  4 file(s) skipped, not KiCad schematics:\n"
            "    " + proj + "/folder.kicad_sch\n"
            "    " + proj + "/pipe.kicad_sch\n"
            "    /dev/zero\n"
            "    " + base + "/user/.ssh/id_rsa\n"
            "\n");
}

TEST(CollectMembers, SkippedBlockFollowsTheOutsideBlock) {
  TempDir t;
  const std::string base = realPath(t.path());
  t.write("shared/lib.kicad_sch", schematic9());
  t.write("proj/readme.txt", "not a schematic");
  t.write("proj/root.kicad_sch", schematic9({"readme.txt", "../shared/lib.kicad_sch"}));
  Collected got = collect(base + "/proj", "root.kicad_sch");
  EXPECT_EQ(got.report,
            "files to submit (2, sheet hierarchy followed):\n  root.kicad_sch\n  lib.kicad_sch\n"
            "\n  1 sheet(s) live OUTSIDE the project dir:\n    " + base + "/shared/lib.kicad_sch\n"
            "\n  1 file(s) skipped, not KiCad schematics:\n    " + base + "/proj/readme.txt\n"
            "\n");
}

TEST(CollectMembers, ProjectFilesOfTheProjectFolderItself) {
  TempDir t;
  const std::string base = realPath(t.path());
  const std::string proj = base + "/proj";
  t.write("proj/root.kicad_sch", schematic9());
  t.write("proj/AMP.KICAD_PRO", "{}");
  t.write("proj/amp.kicad_dru", "(version 1)\n");
  t.write("proj/other.Kicad_Dru", "(version 1)\n");  // any stem, any letter case
  t.write("proj/.kicad_pro", "{}");                   // the bare extension is no project file
  t.write("proj/amp.kicad_pro.bak", "{}");
  t.write("proj/amp.kicad_pcb", "(kicad_pcb)");
  t.write("proj/sub/sub.kicad_pro", "{}");
  fs::create_directories(proj + "/dir.kicad_pro");
  t.write("shared/rules.kicad_dru", "(version 1)\n");
  fs::create_symlink("../shared/rules.kicad_dru", proj + "/linked.kicad_dru");
  fs::create_symlink("missing.kicad_pro", proj + "/broken.kicad_pro");
  fs::create_symlink("AMP.KICAD_PRO", proj + "/again.kicad_pro");  // the same file once more

  Collected got = collect(proj, "root.kicad_sch");
  ASSERT_FALSE(got.members.empty());
  EXPECT_EQ(got.members[0].archiveName, "root.kicad_sch");
  Names all = got.names();
  Names files(all.begin() + 1, all.end());
  std::sort(files.begin(), files.end());
  // The same .kicad_pro reached under two names is taken under whichever the
  // listing gives first.
  ASSERT_EQ(files.size(), 4u) << got.report;
  EXPECT_TRUE(files[0] == "AMP.KICAD_PRO" || files[0] == "again.kicad_pro") << files[0];
  EXPECT_EQ(Names(files.begin() + 1, files.end()), (Names{"amp.kicad_dru", "linked.kicad_dru", "other.Kicad_Dru"}));
  for (const ZipEntry& m : got.members) {
    if (m.archiveName == "linked.kicad_dru") {
      EXPECT_EQ(m.diskPath, base + "/shared/rules.kicad_dru");
    }
    if (m.archiveName == "again.kicad_pro" || m.archiveName == "AMP.KICAD_PRO") {
      EXPECT_EQ(m.diskPath, proj + "/AMP.KICAD_PRO");
    }
  }
  // Project files are not sheets: they are never named outside.
  EXPECT_EQ(got.report.find("OUTSIDE"), std::string::npos);
}

TEST(CollectMembers, ProjectFolderThatCannotBeListedGivesNoProjectFiles) {
  TempDir t;
  t.write("proj/root.kicad_sch", schematic9({"sub.kicad_sch"}));
  t.write("proj/sub.kicad_sch", schematic9());
  t.write("proj/amp.kicad_pro", "{}");
  // Search permission without read permission: files open by name, the
  // folder cannot be listed.  Root ignores permissions, so the walk runs in a
  // child that gives up root first.
  ASSERT_EQ(chmod(t.path().c_str(), 0755), 0);
  ASSERT_EQ(chmod((t.path() + "/proj").c_str(), 0111), 0);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {  // child
    close(fds[0]);
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    if (access((t.path() + "/proj/root.kicad_sch").c_str(), R_OK) != 0) _exit(4);
    std::ostringstream report;
    std::vector<ZipEntry> members = collectMembers(t.path() + "/proj", "root.kicad_sch", report);
    std::string out = report.str();
    bool ok = write(fds[1], out.data(), out.size()) == static_cast<ssize_t>(out.size());
    _exit(ok ? 0 : 5);
  }
  // parent
  close(fds[1]);
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 3 || WEXITSTATUS(status) == 4)
    GTEST_SKIP() << "cannot give up root, or the temporary folder is closed to others";
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(out, "files to submit (2, sheet hierarchy followed):\n  root.kicad_sch\n  sub.kicad_sch\n\n");
}

TEST(PackageProject, NothingToSendFailsWithoutTouchingTheArchive) {
  TempDir t;
  t.write("proj/notes.txt", "no schematic here");
  std::ostringstream report;
  EXPECT_FALSE(packageProject(t.path() + "/proj", "board.kicad_sch", "board", report));
  EXPECT_EQ(report.str(),
            "files to submit (0, sheet hierarchy followed):\n\nNo schematic or project files found to submit.");
}

}  // namespace
}  // namespace grix
