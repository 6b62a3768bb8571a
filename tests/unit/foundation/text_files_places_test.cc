// The text, path and file helpers: their edge behaviour is what callers rely
// on (dirName never yields a lone "/", stemOf looks at the base name only).
#include "foundation/files.h"
#include "foundation/places.h"
#include "foundation/text.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "test_env.h"

namespace grix {
namespace {

struct PathCase {
  const char* path;
  const char* base;
  const char* dir;
  const char* stem;
};

// Both slash and backslash separate, and the cut is at the last one. The stem then ends at the
// last dot of the base name, so My.Board.kicad_pro keeps My.Board, and .kicad_pro has an empty
// stem. A file in the root and a bare file name both give an empty folder, so dirName cannot tell
// them apart.
TEST(Helpers, PathSplitting) {
  const PathCase cases[] = {
      {"a/b\\c.kicad_sch", "c.kicad_sch", "a/b", "c"},
      {"a/b/", "", "a/b", ""},
      {"file", "file", "", "file"},
      {"/home/u/p/p.kicad_pro", "p.kicad_pro", "/home/u/p", "p"},
      {"/p.kicad_pro", "p.kicad_pro", "", "p"},
      {"p.kicad_pro", "p.kicad_pro", "", "p"},
      {"/x/My.Board.kicad_pro", "My.Board.kicad_pro", "/x", "My.Board"},
      {"/x.d/readme", "readme", "/x.d", "readme"},
      {".kicad_pro", ".kicad_pro", "", ""},
      {"name.", "name.", "", "name"},
      {"", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(baseName(c.path), c.base);
    EXPECT_EQ(dirName(c.path), c.dir);
    EXPECT_EQ(stemOf(c.path), c.stem);
  }
}

TEST(Helpers, LowerTouchesAsciiOnly) {
  // The literal is split before B because B is a hex digit and would be read as part of \x84.
  EXPECT_EQ(lower("KiCad \xC3\x84" "B"), "kicad \xC3\x84" "b");
  // In ASCII, @ and [ sit just outside A to Z and the backquote just before a, so a range that is
  // off by one shows up here.
  EXPECT_EQ(lower("AZ@[`az"), "az@[`az");
  EXPECT_EQ(lower(std::string("A\0B", 3)), std::string("a\0b", 3));
}

TEST(Helpers, ReplaceFirst) {
  EXPECT_EQ(replaceFirst("a {0} b {0}", "{0}", "x"), "a x b {0}");
  EXPECT_EQ(replaceFirst("no holder", "{0}", "x"), "no holder");
  EXPECT_EQ(replaceFirst("{1}", "{1}", "{1}{1}"), "{1}{1}");  // the value is not searched
  EXPECT_EQ(replaceFirst("{0}", "{0}", ""), "");
}

TEST(Helpers, BackslashEscapedQuotesOnlyQuotesAndBackslashes) {
  EXPECT_EQ(backslashEscaped(R"(a"b\c)"), R"(a\"b\\c)");
  // The two input characters, a backslash and a quote, are each escaped by themselves, which makes
  // four.
  EXPECT_EQ(backslashEscaped(R"(\")"), R"(\\\")");  // an escape is not read as one
  EXPECT_EQ(backslashEscaped("; , ' \n \t\x01"), "; , ' \n \t\x01");
  EXPECT_EQ(backslashEscaped(""), "");
}

TEST(Helpers, EnvStrTreatsEmptyAsUnset) {
  grixtest::ScopedEnv env;
  env.set("GRIX_T_EMPTY", "");
  env.set("GRIX_T_UNSET", std::nullopt);
  env.set("GRIX_T_SET", "v");
  EXPECT_EQ(envStr("GRIX_T_EMPTY"), "");
  EXPECT_EQ(envStr("GRIX_T_UNSET"), "");
  EXPECT_EQ(envStr("GRIX_T_SET"), "v");
}

TEST(Helpers, ConfigBaseAndTempDir) {
  struct Case {
    const char* xdg;
    const char* home;
    const char* want;
  } cases[] = {
      {"/cfg/", "/home/u", "/cfg/"},
      {nullptr, "/home/u", "/home/u/.config"},
      {"", "/home/u", "/home/u/.config"},
      {nullptr, nullptr, ""},
      {"", "", ""},
  };
  // nullptr removes the variable while "" sets it to nothing, so both states are tested.
  auto text = [](const char* v) { return v ? std::optional<std::string>(v) : std::nullopt; };
  grixtest::ScopedEnv env;
  for (const auto& c : cases) {
    env.set("XDG_CONFIG_HOME", text(c.xdg));
    env.set("HOME", text(c.home));
    EXPECT_EQ(configBase(), c.want) << (c.xdg ? c.xdg : "(unset)") << " " << (c.home ? c.home : "(unset)");
  }

  env.set("TMPDIR", "");
  EXPECT_EQ(tempDir(), "/tmp");
  env.set("TMPDIR", "/var/tmp");
  EXPECT_EQ(tempDir(), "/var/tmp");
}

TEST(Helpers, ReadFile) {
  grixtest::TempDir dir;
  std::string big;
  // 200000 bytes make three full 64 KiB chunks and a rest of 3392, so a short last read is covered
  // too. The bytes take on every value, NUL and line breaks included.
  for (int i = 0; i < 200000; ++i) big += static_cast<char>(i * 7 + (i >> 8));
  struct Case {
    const char* what;
    std::string path;
    std::string bytes;  // when it reads
    std::string error;  // when it does not
  } cases[] = {
      {"empty file", dir.write("empty", ""), "", ""},
      {"several 64 KiB chunks, byte for byte", dir.write("big.bin", big), big, ""},
      {"missing", dir.path() + "/missing", "",
       "cannot open " + dir.path() + "/missing: No such file or directory"},
      // A directory opens but cannot be read: an error, not an empty file.
      {"directory", dir.path(), "", "cannot read " + dir.path() + ": Is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Result<std::string> read = readFile(c.path);
    // An empty error text marks a case that must read. The empty file relies on this, since its
    // expected bytes are empty as well. The assertion also keeps the branches below from comparing
    // the wrong side.
    ASSERT_EQ(read.has_value(), c.error.empty());
    if (read) {
      EXPECT_EQ(*read, c.bytes);
    } else {
      EXPECT_EQ(read.error(), c.error);
    }
  }
}

TEST(Helpers, OwnExePathAndExeDir) {
  std::string exe = ownExePath();
  ASSERT_FALSE(exe.empty());
  EXPECT_EQ(exe[0], '/');
  // exeDir has no trailing slash, so joining it to the base name must give back the full path.
  EXPECT_EQ(exeDir() + "/" + baseName(exe), exe);
  struct stat st{};
  EXPECT_EQ(stat(exe.c_str(), &st), 0);
}

}  // namespace
}  // namespace grix
