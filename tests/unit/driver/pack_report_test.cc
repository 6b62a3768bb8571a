// The narration of packaging: the listing and the archive lines from given
// values, and the packaging stage on small real projects, what it reports
// and what it leaves on disk.
#include "driver/pack_report.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../package/sheet_text.h"
#include "test_env.h"

namespace fs = std::filesystem;

namespace grix {
namespace {

using grixtest::schematic9;
using grixtest::ScopedEnv;
using grixtest::TempDir;

// Gives each member a path without the extension and a name with it, such as /p/s1 and
// s1.kicad_sch, so the expected texts below show that the listing prints the name and not the
// path.
Listing withMembers(int count) {
  Listing l;
  for (int i = 1; i <= count; ++i) l.members.push_back({"/p/s" + std::to_string(i), "s" + std::to_string(i) + ".kicad_sch"});
  return l;
}

TEST(ListingText, ShowsTwelveNamesAndCountsTheRest) {
  // 12 is the largest count listed in full; 15 prints twelve names and then "... and 3 more". With
  // 0 only the heading and the closing empty line remain.
  for (int count : {0, 1, 12, 15}) {
    std::string expected = "files to submit (" + std::to_string(count) + ", sheet hierarchy followed):\n";
    for (int i = 1; i <= count && i <= 12; ++i) expected += "  s" + std::to_string(i) + ".kicad_sch\n";
    if (count > 12) expected += "  ... and " + std::to_string(count - 12) + " more\n";
    EXPECT_EQ(listingText(withMembers(count)), expected + "\n") << count;
  }
}

TEST(ListingText, NamesEverythingThatDoesNotTravelUnderItsOwnTitle) {
  Listing l = withMembers(1);
  // The first outside sheet keeps its file name and the other four get a "~" name, which is why
  // the expected text counts 5 outside but 4 renamed. The outside block prints four paths under
  // its count of 5, while the renamed block goes on to /o5.
  for (int i = 1; i <= 5; ++i) l.outside.push_back({"/o" + std::to_string(i) + "/x.kicad_sch", i == 1 ? "x.kicad_sch" : "x~" + std::to_string(i) + ".kicad_sch"});
  using R = SheetRefusal;
  // The two Missing entries stand apart on purpose: the listing has to gather them under one
  // title. NotSchematic and NotRegular share a title, so six refusals come out in four blocks.
  l.refused = {{"/p/readme.txt", R::NotSchematic}, {"/p/gone.kicad_sch", R::Missing},
               {"/dev/zero", R::NotRegular},       {"/p/locked.kicad_sch", R::Unreadable},
               {"/p/huge.kicad_sch", R::TooLarge}, {"/p/gone2.kicad_sch", R::Missing}};
  using F = ProjectFileRefusal;
  l.leftOut = {{"top.kicad_dru", F::Link}, {"dir.kicad_pro", F::NotRegular}, {"odd.kicad_pro", F::ResolvesElsewhere},
               {"hard.kicad_pro", F::SameFile}, {"gone.kicad_pro", F::Unreadable}};
  EXPECT_EQ(listingText(l),
            "files to submit (1, sheet hierarchy followed):\n  s1.kicad_sch\n"
            "\n  5 sheet(s) live OUTSIDE the project dir:\n"
            "    /o1/x.kicad_sch\n    /o2/x.kicad_sch\n    /o3/x.kicad_sch\n    /o4/x.kicad_sch\n"
            "\n  4 outside sheet(s) renamed, their file name was taken:\n"
            "    /o2/x.kicad_sch -> x~2.kicad_sch\n    /o3/x.kicad_sch -> x~3.kicad_sch\n"
            "    /o4/x.kicad_sch -> x~4.kicad_sch\n    /o5/x.kicad_sch -> x~5.kicad_sch\n"
            "\n  2 file(s) skipped, not KiCad schematics:\n    /p/readme.txt\n    /dev/zero\n"
            "\n  2 sheet(s) missing, not sent:\n    /p/gone.kicad_sch\n    /p/gone2.kicad_sch\n"
            "\n  1 sheet(s) could not be read, not sent:\n    /p/locked.kicad_sch\n"
            "\n  1 sheet(s) of 4 GiB or more, not sent:\n    /p/huge.kicad_sch\n"
            "\n  5 project file(s) left out:\n"
            "    top.kicad_dru (a symbolic link)\n    dir.kicad_pro (not a regular file)\n"
            "    odd.kicad_pro (its path leads elsewhere)\n    hard.kicad_pro (the same file as another member)\n"
            "    gone.kicad_pro (could not be examined)\n"
            "\n");
}

TEST(ArchiveText, RoundsKilobytesDown) {
  // 1023 bytes must print as 0 KB; rounding to the nearest would give 1.
  EXPECT_EQ(archiveText({"/tmp/quorvane/amp.zip", 3, 2048, 1023}),
            "ARCHIVE WRITTEN\n  /tmp/quorvane/amp.zip\n  3 files, 2 KB in, 0 KB archive\n");
}

// A project in a temporary folder, packed with TMPDIR pointing into it.
struct PackWorld {
  // Must stay the first member: proj and zip are initialised from its path, and as members are
  // destroyed in reverse order, env restores TMPDIR before the folder is removed.
  TempDir t;
  ScopedEnv env;
  // canonical() throws on a path that does not exist, so it is applied to the temporary folder and
  // "/proj", not yet created, is appended. Resolving links here lets the tests compare whole paths
  // as text.
  std::string proj = fs::canonical(t.path()).string() + "/proj";
  std::string zip = fs::canonical(t.path()).string() + "/tmp/quorvane/amp.zip";
  PackWorld() {
    fs::create_directories(t.path() + "/tmp");
    env.set("TMPDIR", t.path() + "/tmp");
    // gone.kicad_sch is named here but never written, which makes it the missing sheet.
    t.write("proj/amp.kicad_sch", schematic9({"sub.kicad_sch", "gone.kicad_sch"}));
    t.write("proj/sub.kicad_sch", schematic9());
    t.write("proj/amp.kicad_pro", "{}");
    t.write("proj/notes.kicad_sch", "not a schematic");
  }
};

TEST(PackStage, ReportsTheListingAndTheArchive) {
  PackWorld w;
  std::ostringstream report;
  Result<Packed> got = packStage(w.proj, "amp.kicad_sch", "amp", report);
  ASSERT_TRUE(got.has_value()) << got.error();
  EXPECT_EQ(got->archive.path, w.zip);
  // The three are amp.kicad_sch, sub.kicad_sch and amp.kicad_pro. No sheet refers to
  // notes.kicad_sch, so it is neither packed nor counted among the refused.
  EXPECT_EQ(got->archive.members, 3u);
  EXPECT_EQ(got->listing.refused.size(), 1u);
  EXPECT_EQ(report.str(), listingText(got->listing) + archiveText(got->archive));
  // The comparison above builds its expectation from the returned listing, so a wrong path there
  // would go unnoticed; this one spells the path out.
  EXPECT_NE(report.str().find("\n  1 sheet(s) missing, not sent:\n    " + w.proj + "/gone.kicad_sch\n"),
            std::string::npos)
      << report.str();
  EXPECT_TRUE(fs::is_regular_file(w.zip));
}

TEST(PackStage, AWrongRootSheetWritesNothingAndKeepsTheEarlierArchive) {
  struct Case {
    std::string root, reason;
  };
  PackWorld w;
  // No amp.kicad_sch exists beside the project folder either, so the last case also shows that
  // lying outside is reported ahead of not existing.
  const std::vector<Case> cases = {
      {"nothere.kicad_sch", "the root sheet " + w.proj + "/nothere.kicad_sch does not exist"},
      {"notes.kicad_sch", "the root sheet " + w.proj + "/notes.kicad_sch is not a KiCad schematic"},
      {"../amp.kicad_sch", "the root sheet " + fs::path(w.proj).parent_path().string() +
                               "/amp.kicad_sch lies outside the project folder " + w.proj},
  };
  w.t.write("tmp/quorvane/amp.zip", "earlier archive");
  for (const Case& c : cases) {
    std::ostringstream report;
    Result<Packed> got = packStage(w.proj, c.root, "amp", report);
    ASSERT_FALSE(got.has_value()) << c.root;
    EXPECT_EQ(got.error(), c.reason);
    EXPECT_EQ(report.str(), "Nothing packed: " + c.reason + ".");
    EXPECT_EQ(grixtest::slurp(w.zip), "earlier archive");
  }
}

TEST(PackStage, AWriterFailureEndsTheReport) {
  PackWorld w;
  // Works only while the folder is still empty, so it has to come before anything is packed.
  // TMPDIR keeps naming this path, and with a plain file there no quorvane folder can be created
  // below it.
  fs::remove(w.t.path() + "/tmp");
  w.t.write("tmp", "a file where the temporary folder should be");
  std::ostringstream report;
  Result<Packed> got = packStage(w.proj, "amp.kicad_sch", "amp", report);
  ASSERT_FALSE(got.has_value());
  // The stage puts "zip failed: " in front of the error in the report; an error already starting
  // that way would show it twice.
  EXPECT_EQ(got.error().rfind("zip failed", 0), std::string::npos) << got.error();
  const std::string text = report.str();
  // The listing is reported before the archive is written, so it survives the writer's failure.
  ASSERT_TRUE(text.starts_with("files to submit (3, sheet hierarchy followed):\n")) << text;
  EXPECT_TRUE(text.ends_with("\nzip failed: " + got.error())) << text;
}

}  // namespace
}  // namespace grix
