// The walk and the writer together: the writer must pack the very files the
// walk chose.  A project file swapped for a link to another file between the
// two (a sync tool or a checkout running meanwhile) must not travel as that
// other file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "package/sheet_walk.h"
#include "package/zip_writer.h"
#include "sheet_text.h"
#include "test_env.h"

namespace grix {
namespace {

TEST(WalkThenPack, AProjectFileSwappedForALinkAfterTheWalkDoesNotTravel) {
  grixtest::TempDir tmp, home;
  grixtest::ScopedEnv env;
  env.set("TMPDIR", tmp.path());
  const std::string secret = "-----BEGIN OPENSSH PRIVATE KEY-----\nb3Blbn\n";
  std::string key = home.write(".ssh/id_rsa", secret);
  home.write("p/top.kicad_sch", grixtest::schematic9());
  std::string pro = home.write("p/top.kicad_pro", "{}\n");

  Result<Listing> listing = collectMembers(home.path() + "/p", "top.kicad_sch");
  ASSERT_TRUE(listing) << listing.error();
  ASSERT_EQ(listing->members.size(), 2u);
  ASSERT_EQ(std::remove(pro.c_str()), 0);
  ASSERT_EQ(symlink(key.c_str(), pro.c_str()), 0);

  Result<Archive> archive = writeArchive(listing->members, "top");
  ASSERT_FALSE(archive) << "packed " << archive->bytesIn << " bytes, the key among them";
  EXPECT_NE(archive.error().find("top.kicad_pro"), std::string::npos) << archive.error();
}

TEST(WalkThenPack, ASheetReplacedByAnotherFileAfterTheWalkDoesNotTravel) {
  // Not a link this time: another file renamed over the sheet the walk read.
  grixtest::TempDir tmp, home;
  grixtest::ScopedEnv env;
  env.set("TMPDIR", tmp.path());
  std::string top = home.write("p/top.kicad_sch", grixtest::schematic9());
  std::string other = home.write("p/other.txt", grixtest::schematic9());

  Result<Listing> listing = collectMembers(home.path() + "/p", "top.kicad_sch");
  ASSERT_TRUE(listing) << listing.error();
  ASSERT_EQ(std::rename(other.c_str(), top.c_str()), 0);

  Result<Archive> archive = writeArchive(listing->members, "top");
  ASSERT_FALSE(archive);
  EXPECT_EQ(archive.error(), "top.kicad_sch changed while it was packed");
}

}  // namespace
}  // namespace grix
