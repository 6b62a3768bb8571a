// Where the archive goes and what a failure leaves: the private folder, links
// planted in the temporary directory, the atomic replacement of an earlier
// archive, and the format's limits.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "package/zip_writer.h"
#include "test_env.h"

namespace fs = std::filesystem;

namespace grix {
namespace {

class ZipFile : public ::testing::Test {
 protected:
  void SetUp() override {
    env.set("TMPDIR", tmp.path());
    folder = tmp.path() + "/quorvane";
    sheet = {src.write("a.kicad_sch", "(kicad_sch (version 20250114))\n"), "a.kicad_sch"};
  }

  // Packs into stem.zip; `error` is the failure's text, `path` the archive's.
  bool pack(const std::vector<ZipEntry>& members, const std::string& stem = "p") {
    Result<Archive> archive = writeArchive(members, stem);
    error = archive ? "" : archive.error();
    path = archive ? archive->path : "";
    return archive.has_value();
  }

  // In a child of the test (a death test): packs with files limited to
  // 64 KiB, so that a write fails as on a full disk; prints "[error]" on standard error and exits with 0 when
  // nothing was left in the archive folder.
  void packOnFullDisk(const std::vector<ZipEntry>& members) {
    grixtest::limitFileSize(64 << 10);
    pack(members);
    std::fprintf(stderr, "[%s]", error.c_str());
    std::exit(folderNames().empty() ? 0 : 1);
  }

  // The names in the archive folder, hidden ones included.
  std::vector<std::string> folderNames() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  grixtest::TempDir tmp, src;
  grixtest::ScopedEnv env;
  std::string folder;
  ZipEntry sheet;
  std::string error, path;
};

TEST_F(ZipFile, NewFolderIsPrivateAndArchiveReplacesEarlierOne) {
  umask(0);  // the folder must not take its mode from the umask
  ASSERT_TRUE(pack({sheet})) << error;
  umask(022);
  struct stat st;
  ASSERT_EQ(lstat(folder.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  ASSERT_EQ(lstat((folder + "/p.zip").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  std::string first = grixtest::slurp(folder + "/p.zip");

  src.write("a.kicad_sch", "(kicad_sch (version 20250114) (generator \"eeschema\"))\n");
  ASSERT_TRUE(pack({sheet})) << error;
  EXPECT_NE(grixtest::slurp(folder + "/p.zip"), first);
  EXPECT_EQ(folderNames(), std::vector<std::string>{"p.zip"});  // no temporary left
}

TEST_F(ZipFile, UnreadableMemberKeepsEarlierArchive) {
  ASSERT_TRUE(pack({sheet})) << error;
  std::string earlier = grixtest::slurp(folder + "/p.zip");
  std::string earlierPath = path;

  EXPECT_FALSE(pack({sheet, {src.path() + "/gone.kicad_sch", "sub/gone.kicad_sch"}}));
  EXPECT_EQ(error, "could not read sub/gone.kicad_sch");
  EXPECT_EQ(path, "");
  EXPECT_EQ(grixtest::slurp(earlierPath), earlier);
  EXPECT_EQ(folderNames(), std::vector<std::string>{"p.zip"});
}

TEST_F(ZipFile, MemberThatCannotBeReadToTheEnd) {
  // A folder opens for reading but every read fails.
  fs::create_directory(src.path() + "/dir.kicad_pro");
  EXPECT_FALSE(pack({sheet, {src.path() + "/dir.kicad_pro", "dir.kicad_pro"}}));
  EXPECT_EQ(error, "could not read dir.kicad_pro");
  EXPECT_EQ(folderNames(), std::vector<std::string>{});
}

TEST_F(ZipFile, RefusesFolderThatIsNotPrivate) {
  std::string other = tmp.path() + "/elsewhere";
  fs::create_directory(other);
  struct Case {
    const char* what;
    void (*plant)(const std::string& folder, const std::string& other);
  };
  const Case cases[] = {
      {"a link to a directory",
       [](const std::string& f, const std::string& o) { fs::create_directory_symlink(o, f); }},
      {"a dangling link",
       [](const std::string& f, const std::string& o) { fs::create_symlink(o + "/none", f); }},
      {"a regular file", [](const std::string& f, const std::string&) {
         std::FILE* file = std::fopen(f.c_str(), "w");
         std::fclose(file);
       }},
      {"writable by others", [](const std::string& f, const std::string&) {
         mkdir(f.c_str(), 0700);
         chmod(f.c_str(), 0707);
       }},
      {"writable by the group", [](const std::string& f, const std::string&) {
         mkdir(f.c_str(), 0700);
         chmod(f.c_str(), 0770);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(folder);
    c.plant(folder, other);
    EXPECT_FALSE(pack({sheet}));
    EXPECT_EQ(error,
              "the archive folder " + folder + " is not a private directory of this user");
    EXPECT_EQ(path, "");
    EXPECT_TRUE(fs::is_empty(other));  // nothing went through a link
  }
  // Readable by others is fine: only writing into the folder is a threat.
  fs::remove_all(folder);
  mkdir(folder.c_str(), 0755);
  EXPECT_TRUE(pack({sheet})) << error;
}

TEST_F(ZipFile, RefusesFolderOfAnotherUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the folder away";
  mkdir(folder.c_str(), 0700);
  ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
  EXPECT_FALSE(pack({sheet}));
  EXPECT_EQ(error,
            "the archive folder " + folder + " is not a private directory of this user");
  EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(ZipFile, LinkAtArchivePathIsReplacedNotFollowed) {
  std::string victim = src.write("victim", "precious");
  mkdir(folder.c_str(), 0700);
  fs::create_symlink(victim, folder + "/p.zip");
  ASSERT_TRUE(pack({sheet})) << error;
  EXPECT_EQ(grixtest::slurp(victim), "precious");
  EXPECT_FALSE(fs::is_symlink(folder + "/p.zip"));
  EXPECT_EQ(grixtest::slurp(folder + "/p.zip").substr(0, 4), "PK\3\4");
}

TEST_F(ZipFile, TakenTemporaryNameIsPassedOver) {
  // A link planted where this process would put its partial file first.
  std::string victim = src.write("victim", "precious");
  mkdir(folder.c_str(), 0700);
  std::string planted = folder + "/." + std::to_string(getpid()) + "-0.partial";
  fs::create_symlink(victim, planted);
  ASSERT_TRUE(pack({sheet})) << error;
  EXPECT_EQ(grixtest::slurp(victim), "precious");
  EXPECT_TRUE(fs::is_symlink(planted));
  EXPECT_EQ(folderNames().size(), 2u);  // the link and p.zip, no partial file
}

TEST_F(ZipFile, LongestFileNameFits) {
  std::string stem(251, 's');  // with ".zip", the 255 bytes a file name may have
  ASSERT_TRUE(pack({sheet}, stem)) << error;
  EXPECT_EQ(path, folder + "/" + stem + ".zip");
}

TEST_F(ZipFile, UnusableTemporaryDirectory) {
  struct Case {
    const char* what;
    std::string tmpdir;
  };
  std::string file = src.write("plain", "not a folder");
  const Case cases[] = {
      {"a regular file", file},
      {"below a regular file", file + "/deeper"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    env.set("TMPDIR", c.tmpdir);
    EXPECT_FALSE(pack({sheet}));
    EXPECT_EQ(error, "could not create the archive");
  }
  EXPECT_EQ(grixtest::slurp(file), "not a folder");
}

TEST_F(ZipFile, DirectoryAtArchivePathFailsCleanly) {
  fs::create_directories(folder + "/p.zip/inside");
  chmod(folder.c_str(), 0700);
  EXPECT_FALSE(pack({sheet}));
  EXPECT_EQ(error, "could not create the archive");
  EXPECT_EQ(folderNames(), std::vector<std::string>{"p.zip"});
}

TEST_F(ZipFile, UnreadableMemberIsNamedBeforeAnyArchiveFailure) {
  // The member that cannot be read comes last, after the archive already
  // failed: it is still what the error names.
  const ZipEntry gone{src.path() + "/gone.kicad_sch", "gone.kicad_sch"};
  const std::string expected = "could not read gone.kicad_sch";
  std::string file = src.write("plain", "not a folder");
  env.set("TMPDIR", file);
  EXPECT_FALSE(pack({sheet, gone}));
  EXPECT_EQ(error, expected);

  env.set("TMPDIR", tmp.path());
  fs::create_directory_symlink(src.path(), folder);
  EXPECT_FALSE(pack({sheet, gone}));
  EXPECT_EQ(error, expected);
  fs::remove(folder);

  // A full disk while the first member is written.  SIGXFSZ is ignored, so
  // the write fails instead of ending the process; the limit holds in a
  // child of this test only.
  std::string big;
  for (unsigned x = 1; big.size() < (256u << 10); x = x * 1103515245u + 12345u)
    big += static_cast<char>(x >> 16);
  const ZipEntry first{src.write("big.kicad_sch", big), "big.kicad_sch"};
  EXPECT_EXIT(packOnFullDisk({first, gone}), ::testing::ExitedWithCode(0),
              "^\\[" + expected + "\\]$");
  EXPECT_EXIT(packOnFullDisk({first, sheet}), ::testing::ExitedWithCode(0),
              "^\\[short write to the archive\\]$");
}

TEST_F(ZipFile, MemberOf4GiBIsRefusedBeforeReading) {
  // A sparse file: 4 GiB long without taking the space or being read.
  std::string big = src.path() + "/big.kicad_sch";
  int fd = open(big.c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, static_cast<off_t>(1) << 32), 0);
  close(fd);
  EXPECT_FALSE(pack({sheet, {big, "big.kicad_sch"}}));
  EXPECT_EQ(error, "big.kicad_sch is too large for a zip archive (4 GiB or more)");
  EXPECT_EQ(folderNames(), std::vector<std::string>{});
}

TEST_F(ZipFile, LongNameIsRefused) {
  std::string name(70000, 'n');
  EXPECT_FALSE(pack({sheet, {sheet.diskPath, name}}));
  EXPECT_EQ(error, "a file name is longer than 65535 bytes: " +
                              std::string(60, 'n') + "...");
  EXPECT_EQ(folderNames(), std::vector<std::string>{});
}

TEST(ZipLimits, EachLimitAtItsEdge) {
  const std::string longest(65535, 'x');
  const std::string tooLong(65536, 'x');
  struct Case {
    uint64_t count;
    const std::string& name;
    uint64_t member, archive;
    std::string error;
  };
  const std::string none;
  const Case cases[] = {
      {65535, longest, 0xFFFFFFFEu, 0xFFFFFFFEu, ""},
      {65536, none, 0, 0, "too many files for a zip archive: 65536 (at most 65535)"},
      {0, tooLong, 0, 0,
       "a file name is longer than 65535 bytes: " + std::string(60, 'x') + "..."},
      // 0xFFFFFFFF itself marks a ZIP64 value, so it is refused with 4 GiB.
      {0, none, 0xFFFFFFFFu, 0, " is too large for a zip archive (4 GiB or more)"},
      {0, none, uint64_t{1} << 32, 0, " is too large for a zip archive (4 GiB or more)"},
      {0, none, 0, 0xFFFFFFFFu, "the archive would be too large (4 GiB or more)"},
      {0, none, 0, uint64_t{5} << 32, "the archive would be too large (4 GiB or more)"},
      {70000, tooLong, uint64_t{1} << 40, uint64_t{1} << 40,
       "too many files for a zip archive: 70000 (at most 65535)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(zipLimitError(c.count, c.name, c.member, c.archive), c.error);
  }
}

}  // namespace
}  // namespace grix
