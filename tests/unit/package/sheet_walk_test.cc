// The choice of the files to send, on small real trees in a temporary folder:
// path normalisation, the walk's order and naming, the project files, and
// what is refused or left out and why, checked by the values the walk gives.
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

#include "foundation/text.h"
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
using Refused = std::vector<std::pair<std::string, SheetRefusal>>;
using LeftOut = std::vector<std::pair<std::string, ProjectFileRefusal>>;

std::string realPath(const std::string& path) { return fs::canonical(path).string(); }

Names namesOf(const Listing& l) {
  Names out;
  for (const ZipEntry& m : l.members) out.push_back(m.archiveName);
  return out;
}

// The refused sheets, their paths relative to `base` where they lie below it.
Refused refusedOf(const Listing& l, const std::string& base) {
  Refused out;
  for (const RefusedSheet& s : l.refused) {
    bool below = s.path.compare(0, base.size() + 1, base + "/") == 0;
    out.emplace_back(below ? s.path.substr(base.size() + 1) : s.path, s.why);
  }
  return out;
}

LeftOut leftOutOf(const Listing& l) {
  LeftOut out;
  for (const LeftOutFile& f : l.leftOut) out.emplace_back(f.name, f.why);
  std::sort(out.begin(), out.end());
  return out;
}

Listing collect(const std::string& dir, const std::string& root) {
  Result<Listing> got = collectMembers(dir, root);
  EXPECT_TRUE(got.has_value()) << got.error();
  return got ? std::move(*got) : Listing{};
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
      {base + "//real/./sub/../x.kicad_sch", base + "/real/x.kicad_sch"},
      {base + "/link/sub/a.kicad_sch", base + "/real/sub/a.kicad_sch"},
      {base + "/link/../real", base + "/real"},  // the link is resolved before ".." applies
      {base + "/real/", base + "/real"},
      {base + "/none/", base + "/none/"},
      {base + "/none/../none2/./b", base + "/none2/b"},
      {base + "/loop/../x/./y", base + "/x/y"},
      // A backslash is a byte of a file name, not a separator.
      {base + "/real\\sub\\..\\a.kicad_sch", base + "/real\\sub\\..\\a.kicad_sch"},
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

TEST(Locate, TheLiteralNameFirstThenBackslashesAsSeparators) {
  TempDir t;
  const std::string base = realPath(t.path());
  t.write("both\\a.kicad_sch", "");
  t.write("both/a.kicad_sch", "");
  t.write("win/b.kicad_sch", "");
  t.write("only\\c.kicad_sch", "");
  EXPECT_EQ(locate(base + "/both\\a.kicad_sch"), base + "/both\\a.kicad_sch");
  EXPECT_EQ(locate(base + "/win\\b.kicad_sch"), base + "/win/b.kicad_sch");
  EXPECT_EQ(locate(base + "/only\\c.kicad_sch"), base + "/only\\c.kicad_sch");
  EXPECT_EQ(locate(base + "/gone\\d.kicad_sch"), base + "/gone/d.kicad_sch");
  EXPECT_EQ(locate(base + "/./win/b.kicad_sch"), base + "/win/b.kicad_sch");
}

// A tree of files, each a path below the project folder (which may climb out
// with "..") and its text; "{P}" in a text stands for the project folder.
struct TreeCase {
  const char* what;
  std::vector<std::pair<std::string, std::string>> files;
  std::string root;
  Names names;
  Refused refused;  // paths relative to the project folder
};

// A sheet larger than two of the walk's read pieces (the first 4 KiB, then
// 1 MiB each) whose first "Sheetfile" word and second value straddle the
// ends of the first two pieces.
std::string pieceSplit() {
  const size_t firstEnd = 4096, secondEnd = 4096 + (1 << 20);
  std::string text = "(kicad_sch\n";
  text += std::string(firstEnd - 4 - text.size(), ' ') + "\"Sheetfile\" \"word.kicad_sch\"\n";
  text += std::string(secondEnd - 6 - text.size() - 19, ' ') + "\"Sheetfile\" \t \"value.kicad_sch\"\n";
  return text + std::string(1 << 20, ' ') + ")\n";
}

TEST(CollectMembers, WalksTheHierarchyDepthFirstEachSheetOnce) {
  const std::string kicad6 = "(kicad_sch (version 20211123) (generator eeschema)\n" +
                             symbol6("leaf.kicad_sch") +
                             sheet6("Sheet name", "Sheet file", "deeper.kicad_sch") + ")\n";
  using R = SheetRefusal;
  const std::vector<TreeCase> cases = {
      {"the last reference is taken first, with its whole subtree",
       {{"root.kicad_sch", schematic9({"a.kicad_sch", "b.kicad_sch"})},
        {"a.kicad_sch", schematic9({"c.kicad_sch"})},
        {"b.kicad_sch", schematic9()},
        {"c.kicad_sch", schematic9()}},
       "root.kicad_sch",
       {"root.kicad_sch", "b.kicad_sch", "a.kicad_sch", "c.kicad_sch"},
       {}},
      {"a sub-sheet used by three sheet symbols is taken once",
       {{"root.kicad_sch", schematic9({"s.kicad_sch", "s.kicad_sch", "s.kicad_sch"})}, {"s.kicad_sch", schematic9()}},
       "root.kicad_sch",
       {"root.kicad_sch", "s.kicad_sch"},
       {}},
      {"self references and cycles end",
       {{"root.kicad_sch", schematic9({"root.kicad_sch", "x.kicad_sch"})},
        {"x.kicad_sch", schematic9({"y.kicad_sch", "x.kicad_sch"})},
        {"y.kicad_sch", schematic9({"x.kicad_sch", "../proj/root.kicad_sch"})}},
       "root.kicad_sch",
       {"root.kicad_sch", "x.kicad_sch", "y.kicad_sch"},
       {}},
      {"a missing sheet is named once and the rest taken",
       {{"root.kicad_sch", schematic9({"gone.kicad_sch", "a.kicad_sch"})}, {"a.kicad_sch", schematic9({"gone.kicad_sch"})}},
       "root.kicad_sch",
       {"root.kicad_sch", "a.kicad_sch"},
       {{"gone.kicad_sch", R::Missing}}},
      {"a reference through a missing folder is missing too",
       {{"root.kicad_sch", schematic9({"root.kicad_sch/x.kicad_sch"})}},
       "root.kicad_sch",
       {"root.kicad_sch"},
       {{"root.kicad_sch/x.kicad_sch", R::Missing}}},
      {"names differing only in letter case are two sheets",
       {{"root.kicad_sch", schematic9({"Power.kicad_sch", "power.kicad_sch"})},
        {"Power.kicad_sch", schematic9()},
        {"power.kicad_sch", schematic9()}},
       "root.kicad_sch",
       {"root.kicad_sch", "power.kicad_sch", "Power.kicad_sch"},
       {}},
      {"references are relative to the referencing sheet's folder",
       {{"root.kicad_sch", schematic9({"power/reg.kicad_sch"})},
        {"power/reg.kicad_sch", schematic9({"filt.kicad_sch", "../top2.kicad_sch"})},
        {"power/filt.kicad_sch", schematic9()},
        {"top2.kicad_sch", schematic9()}},
       "root.kicad_sch",
       {"root.kicad_sch", "power/reg.kicad_sch", "top2.kicad_sch", "power/filt.kicad_sch"},
       {}},
      {"backslash separators of KiCad on Windows, and dot segments",
       {{"root.kicad_sch", schematic9({"power\\\\reg.kicad_sch", "./x/../a.kicad_sch"})},
        {"power/reg.kicad_sch", schematic9()},
        {"a.kicad_sch", schematic9()}},
       "root.kicad_sch",
       {"root.kicad_sch", "a.kicad_sch", "power/reg.kicad_sch"},
       {}},
      {"a sheet whose file name holds a backslash is that file",
       {{"root.kicad_sch", schematic9({"back\\\\slash.kicad_sch", "old\\\\b.kicad_sch"})},
        {"back\\slash.kicad_sch", schematic9()},
        {"old\\b.kicad_sch", schematic9()},
        {"old/b.kicad_sch", schematic9()}},
       "root.kicad_sch",
       {"root.kicad_sch", "old\\b.kicad_sch", "back\\slash.kicad_sch"},
       {}},
      {"a root sheet named with backslashes",
       {{"sub/top.kicad_sch", schematic9({"leaf.kicad_sch"})}, {"sub/leaf.kicad_sch", schematic9()}},
       "sub\\top.kicad_sch",
       {"sub/top.kicad_sch", "sub/leaf.kicad_sch"},
       {}},
      {"an absolute root sheet inside the project folder",
       {{"top.kicad_sch", schematic9({"leaf.kicad_sch"})}, {"leaf.kicad_sch", schematic9()}},
       "{P}/top.kicad_sch",
       {"top.kicad_sch", "leaf.kicad_sch"},
       {}},
      {"an absolute reference is opened as it stands",
       {{"root.kicad_sch", schematic9({"{P}/deep/abs.kicad_sch"})},
        {"deep/abs.kicad_sch", schematic9({"{P}/deep/abs.kicad_sch", "{P}\\\\root.kicad_sch"})}},
       "root.kicad_sch",
       {"root.kicad_sch", "deep/abs.kicad_sch"},
       {}},
      {"a KiCad 6 sub-sheet's (id 1) sheet file is followed, a symbol's value is not",
       {{"root.kicad_sch", schematic9({"old.kicad_sch"})},
        {"old.kicad_sch", kicad6},
        {"deeper.kicad_sch", schematic9()},
        {"leaf.kicad_sch", schematic9()}},
       "root.kicad_sch",
       {"root.kicad_sch", "old.kicad_sch", "deeper.kicad_sch"},
       {}},
      {"a schematic longer than the prefix looked at is read whole",
       {{"root.kicad_sch", schematic9({"big.kicad_sch"})},
        {"big.kicad_sch", "(kicad_sch\n" + std::string(9000, ' ') + "(sheet (property \"Sheetfile\" \"tail.kicad_sch\")))"},
        {"tail.kicad_sch", schematic9()}},
       "root.kicad_sch",
       {"root.kicad_sch", "big.kicad_sch", "tail.kicad_sch"},
       {}},
      {"references cut by the walk's read pieces (4 KiB, then 1 MiB each) are found",
       {{"root.kicad_sch", schematic9({"big.kicad_sch"})},
        {"big.kicad_sch", pieceSplit()},
        {"word.kicad_sch", schematic9()},
        {"value.kicad_sch", schematic9()}},
       "root.kicad_sch",
       {"root.kicad_sch", "big.kicad_sch", "value.kicad_sch", "word.kicad_sch"},
       {}},
      {"a KiCad 6 sheet whose first (id form lies beyond the first pieces",
       {{"root.kicad_sch", schematic9({"old.kicad_sch"})},
        {"old.kicad_sch", "(kicad_sch (version 20211123)\n" + std::string(3 << 20, ' ') +
                              sheet6("Sheet name", "Sheet file", "deeper.kicad_sch") + ")\n"},
        {"deeper.kicad_sch", schematic9()}},
       "root.kicad_sch",
       {"root.kicad_sch", "old.kicad_sch", "deeper.kicad_sch"},
       {}},
  };
  for (const TreeCase& c : cases) {
    TempDir t;
    const std::string proj = realPath(t.path()) + "/proj";
    fs::create_directories(proj);
    for (auto [rel, text] : c.files) {
      for (size_t at; (at = text.find("{P}")) != std::string::npos;) text.replace(at, 3, proj);
      t.write("proj/" + rel, text);
    }
    std::string root = c.root;
    if (root.compare(0, 3, "{P}") == 0) root.replace(0, 3, proj);
    Listing got = collect(proj, root);
    EXPECT_EQ(namesOf(got), c.names) << c.what;
    EXPECT_EQ(refusedOf(got, proj), c.refused) << c.what;
    for (const ZipEntry& m : got.members) {
      EXPECT_EQ(m.diskPath, realPath(m.diskPath)) << c.what;
      EXPECT_EQ(m.diskPath, proj + "/" + m.archiveName) << c.what;
    }
  }
}

TEST(CollectMembers, HardLinksAndSpellingsOfOneFileCountOnce) {
  TempDir t;
  const std::string proj = realPath(t.path()) + "/proj";
  t.write("proj/root.kicad_sch", schematic9({"a.kicad_sch", "b.kicad_sch", "via/../a.kicad_sch"}));
  t.write("proj/a.kicad_sch", schematic9());
  fs::create_hard_link(proj + "/a.kicad_sch", proj + "/b.kicad_sch");
  Listing got = collect(proj, "root.kicad_sch");
  EXPECT_EQ(namesOf(got), (Names{"root.kicad_sch", "a.kicad_sch"}));
  EXPECT_TRUE(got.refused.empty());
}

TEST(CollectMembers, TheRootSheetMustTravel) {
  struct Case {
    const char* what;
    std::string root;     // "{P}" is the project folder, "{B}" the folder above it
    std::string message;  // "{R}" is the resolved root sheet, "{P}" the project folder
  };
  const std::vector<Case> cases = {
      {"missing", "nothere.kicad_sch", "the root sheet {R} does not exist"},
      {"not a schematic", "notes.kicad_sch", "the root sheet {R} is not a KiCad schematic"},
      {"a folder", "dir.kicad_sch", "the root sheet {R} is not a KiCad schematic"},
      {"absolute, but not below the project folder", "/top.kicad_sch",
       "the root sheet /top.kicad_sch lies outside the project folder {P}"},
      {"outside through ..", "../other.kicad_sch", "the root sheet {R} lies outside the project folder {P}"},
      {"outside, absolute", "{B}/other.kicad_sch", "the root sheet {R} lies outside the project folder {P}"},
      {"the project folder itself", ".", "the root sheet {P} lies outside the project folder {P}"},
      {"in a project folder that does not exist", "../none/x.kicad_sch", ""},
  };
  for (const Case& c : cases) {
    TempDir t;
    const std::string base = realPath(t.path());
    const std::string proj = base + "/proj";
    t.write("proj/notes.kicad_sch", "-----BEGIN OPENSSH PRIVATE KEY-----\n(kicad_sch)");
    t.write("proj/amp.kicad_pro", "{}");
    t.write("other.kicad_sch", schematic9());
    fs::create_directories(proj + "/dir.kicad_sch");
    std::string root = c.root;
    if (root.compare(0, 3, "{B}") == 0) root.replace(0, 3, base);
    std::string dir = c.message.empty() ? base + "/none" : proj;
    std::string resolved = canonical(root[0] == '/' ? root : dir + "/" + root);
    std::string message = c.message.empty() ? "the root sheet {R} does not exist" : c.message;
    for (auto [key, value] : {std::pair{"{R}", resolved}, std::pair{"{P}", dir}})
      for (size_t at; (at = message.find(key)) != std::string::npos;) message.replace(at, 3, value);
    Result<Listing> got = collectMembers(dir, root);
    ASSERT_FALSE(got.has_value()) << c.what;
    EXPECT_EQ(got.error(), message) << c.what;
  }
}

TEST(CollectMembers, SheetsOutsideTheProjectGetFlatNamesThatNeverClash) {
  TempDir t;
  const std::string base = realPath(t.path());
  t.write("p/amp/root.kicad_sch",
          schematic9({"../shared/lib.kicad_sch", "../other/lib.kicad_sch", "x.kicad_sch", "../amp2/x.kicad_sch",
                      "lib~2.kicad_sch", "../third/lib.kicad_sch"}));
  t.write("p/amp/x.kicad_sch", schematic9());
  t.write("p/amp/lib~2.kicad_sch", schematic9());  // an inside name keeps its own
  t.write("p/shared/lib.kicad_sch", schematic9());
  t.write("p/other/lib.kicad_sch", schematic9());
  t.write("p/third/lib.kicad_sch", schematic9());
  t.write("p/amp2/x.kicad_sch", schematic9());  // a sibling whose name starts like the project's
  Listing got = collect(base + "/p/amp", "root.kicad_sch");
  EXPECT_EQ(namesOf(got), (Names{"root.kicad_sch", "lib.kicad_sch", "lib~2.kicad_sch", "x~2.kicad_sch",
                                 "x.kicad_sch", "lib~3.kicad_sch", "lib~4.kicad_sch"}));
  std::vector<std::pair<std::string, std::string>> outside;
  for (const OutsideSheet& s : got.outside) outside.emplace_back(s.path, s.archiveName);
  EXPECT_EQ(outside, (std::vector<std::pair<std::string, std::string>>{
                         {base + "/p/third/lib.kicad_sch", "lib.kicad_sch"},
                         {base + "/p/amp2/x.kicad_sch", "x~2.kicad_sch"},
                         {base + "/p/other/lib.kicad_sch", "lib~3.kicad_sch"},
                         {base + "/p/shared/lib.kicad_sch", "lib~4.kicad_sch"}}));
  EXPECT_EQ(got.members[1].diskPath, base + "/p/third/lib.kicad_sch");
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
  t.write("user/projects/amp/huge.kicad_sch", "");
  fs::resize_file(proj + "/huge.kicad_sch", 5ull << 30);  // sparse: never read
  t.write("user/projects/amp/amp.kicad_sch",
          schematic9({"../../.ssh/id_rsa", "/dev/zero", "pipe.kicad_sch", "folder.kicad_sch", "amp.kicad_pro",
                      "huge.kicad_sch", "good.kicad_sch"}));
  t.write("user/projects/amp/amp.kicad_pro", "{\n  \"meta\": {\"filename\": \"amp.kicad_pro\"}\n}\n");
  Listing got = collect(proj, "amp.kicad_sch");
  EXPECT_EQ(namesOf(got), (Names{"amp.kicad_sch", "good.kicad_sch", "amp.kicad_pro"}));
  using R = SheetRefusal;
  EXPECT_EQ(refusedOf(got, proj), (Refused{{"huge.kicad_sch", R::TooLarge},
                                           {"folder.kicad_sch", R::NotRegular},
                                           {"pipe.kicad_sch", R::NotRegular},
                                           {"/dev/zero", R::NotRegular},
                                           {base + "/user/.ssh/id_rsa", R::NotSchematic}}));
}

TEST(CollectMembers, OnlyRegularProjectFilesOfTheFolderTravel) {
  TempDir t;
  const std::string base = realPath(t.path());
  const std::string proj = base + "/proj";
  t.write("home/.ssh/id_rsa", "-----BEGIN OPENSSH PRIVATE KEY-----\n");
  t.write("proj/root.kicad_sch", schematic9());
  t.write("proj/AMP.KICAD_PRO", "{}");
  t.write("proj/amp.kicad_dru", "(version 1)\n");
  t.write("proj/other.Kicad_Dru", "(version 1)\n");  // any stem, any letter case
  t.write("proj/.kicad_pro", "{}");                   // the bare extension is no project file
  t.write("proj/amp.kicad_pro.bak", "{}");
  t.write("proj/amp.kicad_pcb", "(kicad_pcb)");
  t.write("proj/sub/sub.kicad_pro", "{}");
  // Names with backslashes are files of their own, not paths.
  t.write("other.kicad_pro", "{\"two folders up\": 1}");
  t.write("proj/..\\..\\other.kicad_pro", "{\"here\": 1}");
  t.write("proj/old/backup.kicad_pro", "{\"in a subfolder\": 1}");
  t.write("proj/old\\backup.kicad_pro", "{\"here too\": 1}");
  fs::create_directories(proj + "/dir.kicad_pro");
  fs::create_symlink(base + "/home/.ssh/id_rsa", proj + "/top.kicad_dru");
  fs::create_symlink("/proc/self/environ", proj + "/top.kicad_pro");
  fs::create_symlink("missing.kicad_pro", proj + "/broken.kicad_pro");
  fs::create_hard_link(proj + "/amp.kicad_dru", proj + "/hard.kicad_dru");

  Listing got = collect(proj, "root.kicad_sch");
  ASSERT_FALSE(got.members.empty());
  EXPECT_EQ(got.members[0].archiveName, "root.kicad_sch");
  Names files;
  for (size_t i = 1; i < got.members.size(); ++i) {
    const ZipEntry& m = got.members[i];
    EXPECT_EQ(m.diskPath, proj + "/" + m.archiveName);  // the name read is the file packed
    files.push_back(m.archiveName == "hard.kicad_dru" ? "amp.kicad_dru" : m.archiveName);
  }
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (Names{"..\\..\\other.kicad_pro", "AMP.KICAD_PRO", "amp.kicad_dru", "old\\backup.kicad_pro",
                          "other.Kicad_Dru"}));
  // One of the two names of the hard-linked file travels, the other is left out.
  LeftOut left = leftOutOf(got);
  using F = ProjectFileRefusal;
  bool hardTravels = std::any_of(got.members.begin(), got.members.end(),
                                 [](const ZipEntry& m) { return m.archiveName == "hard.kicad_dru"; });
  const std::string twin = hardTravels ? "amp.kicad_dru" : "hard.kicad_dru";
  LeftOut expected{{"broken.kicad_pro", F::Link},
                   {"dir.kicad_pro", F::NotRegular},
                   {twin, F::SameFile},
                   {"top.kicad_dru", F::Link},
                   {"top.kicad_pro", F::Link}};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(left, expected);
  EXPECT_TRUE(got.outside.empty());
  EXPECT_TRUE(got.refused.empty());
}

TEST(CollectMembers, UnreadableSheetsAndAnUnlistableFolder) {
  TempDir t;
  t.write("proj/root.kicad_sch", schematic9({"sub.kicad_sch", "secret.kicad_sch"}));
  t.write("proj/sub.kicad_sch", schematic9());
  t.write("proj/secret.kicad_sch", schematic9());
  t.write("proj/amp.kicad_pro", "{}");
  // Search permission without read permission: files open by name, the
  // folder cannot be listed.  Root ignores permissions, so the walk runs in a
  // child that gives up root first.
  ASSERT_EQ(chmod(t.path().c_str(), 0755), 0);
  ASSERT_EQ(chmod((t.path() + "/proj/secret.kicad_sch").c_str(), 0), 0);
  ASSERT_EQ(chmod((t.path() + "/proj").c_str(), 0111), 0);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {  // child
    close(fds[0]);
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    if (access((t.path() + "/proj/root.kicad_sch").c_str(), R_OK) != 0) _exit(4);
    Result<Listing> got = collectMembers(t.path() + "/proj", "root.kicad_sch");
    std::string out = got ? "" : got.error();
    if (got) {
      for (const ZipEntry& m : got->members) out += m.archiveName + "\n";
      for (const RefusedSheet& s : got->refused)
        out += baseName(s.path) + (s.why == SheetRefusal::Unreadable ? " unreadable\n" : " other\n");
    }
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
  chmod((t.path() + "/proj").c_str(), 0755);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 3 || WEXITSTATUS(status) == 4)
    GTEST_SKIP() << "cannot give up root, or the temporary folder is closed to others";
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(out, "root.kicad_sch\nsub.kicad_sch\nsecret.kicad_sch unreadable\n");
}

}  // namespace
}  // namespace grix
