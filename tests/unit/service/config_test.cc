// grix.json: which values are read, which paths are refused, and that the
// first failed check alone is reported.  The error texts are what a user
// reads in the log, so they are compared whole.
#include "service/config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "test_env.h"

namespace grix {
namespace {

// The cases fix the rule: one leading slash, no second slash right after it, no backslash, and no
// absolute address even inside the query. Blanks, "..", "{lang}" and non-ASCII bytes pass, so an
// accepted path is neither normalized nor escaped.
TEST(Config, RelativePathRule) {
  const std::pair<const char*, bool> cases[] = {
      {"/stage", true},
      {"/", true},
      {"/stage?x=1&lang={lang}#top", true},
      {"/a b/../c/\xC3\xA9", true},
      {"/a//b", true},  // only the second character is checked for "/"
      {"", false},
      {"stage", false},
      {"//evil.example/stage", false},
      {"/redirect?to=https://evil.example", false},
      {"https://evil.example/stage", false},
      {"/a\\b", false},
      {"\\stage", false},
      {" /stage", false},
  };
  for (const auto& [path, ok] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(relativePathOk(path), ok);
  }
}

TEST(Config, UrlForJoinsWithoutChanges) {
  Config config;
  config.host = kServiceHost;
  EXPECT_EQ(std::string(kServiceHost), "app.quorvane.com");
  EXPECT_EQ(urlFor(config, "/stage"), "https://app.quorvane.com/stage");
  EXPECT_EQ(urlFor(config, ""), "https://app.quorvane.com");
  EXPECT_EQ(urlFor(config, "x"), "https://app.quorvane.comx");
  // A default Config has an empty host, so the host must be filled in before a URL is built.
  EXPECT_EQ(urlFor(Config{}, "/stage"), "https:///stage");
}

// Each of the three texts ends in a line break and two blanks because the path of the file read is
// appended to it.
const std::string kStageError = "grix.json needs a relative \"stage_path\" such as \"/stage\":\n  ";
const std::string kCdaError = "grix.json \"cda_path\" must be a relative path:\n  ";
const std::string kLearnError = "grix.json \"learn_path\" must be a relative path:\n  ";

struct FileCase {
  const char* name;
  std::string json;
  std::string error;  // prefix before the path; empty when ok
  // The values read, when the file passes.
  const char* stage;
  // On rows with an error the four value columns are never compared; they only show what the file
  // holds.
  const char* cda;
  const char* learn;
  const char* lang;
};

TEST(Config, LoadConfigFileChecksPaths) {
  const FileCase cases[] = {
      {"shipped form",
       R"({"stage_path": "/stage", "cda_path": "/cda?lang={lang}", "learn_path": "/learn?lang={lang}"})",
       "", "/stage", "/cda?lang={lang}", "/learn?lang={lang}", ""},
      {"stage_path alone is complete", R"({"stage_path":"/stage"})", "", "/stage", "", "", ""},
      {"order and unknown keys do not matter",
       "{\"lang\":\"DE\",\"extra\":{\"a\":\"b\"},\n \"learn_path\":\"/l\",\"stage_path\":\"/s\"}", "",
       "/s", "", "/l", "DE"},
      {"escapes are decoded", R"({"stage_path":"\/st\u0061ge"})", "", "/stage", "", "", ""},
      {"empty file", "", kStageError, "", "", "", ""},
      {"not JSON at all", "stage_path = /stage\n", kStageError, "", "", "", ""},
      {"a key needs its colon", "\"stage_path\" \"/stage\"", kStageError, "", "", "", ""},
      {"stage_path empty", R"({"stage_path":""})", kStageError, "", "", "", ""},
      {"stage_path without slash", R"({"stage_path":"stage"})", kStageError, "stage", "", "", ""},
      {"stage_path with two slashes", R"({"stage_path":"//evil.example/stage"})", kStageError,
       "//evil.example/stage", "", "", ""},
      {"stage_path with a scheme", R"({"stage_path":"https://evil.example/stage"})", kStageError,
       "https://evil.example/stage", "", "", ""},
      {"stage_path with a backslash", R"({"stage_path":"/st\\age"})", kStageError, "/st\\age", "",
       "", ""},
      // A value that is no string is absent: the next string is not taken.
      {"stage_path a number is absent", R"({"stage_path": 5, "cda_path": "/cda"})", kStageError,
       "", "/cda", "", ""},
      {"stage_path null at the end", R"({"cda_path":"/cda","stage_path": null})", kStageError, "",
       "/cda", "", ""},
      {"stage_path an array is absent", R"({"stage_path": ["/a"]})", kStageError, "", "", "", ""},
      {"cda_path empty is absent", R"({"stage_path":"/s","cda_path":""})", "", "/s", "", "", ""},
      {"cda_path not relative", R"({"stage_path":"/s","cda_path":"cda"})", kCdaError, "/s", "cda",
       "", ""},
      {"cda_path true is absent", R"({"stage_path":"/s","cda_path":true,"learn_path":"/l"})", "",
       "/s", "", "/l", ""},
      {"learn_path not relative", R"({"stage_path":"/s","learn_path":"//x"})", kLearnError, "/s", "",
       "//x", ""},
      {"stage and cda bad: stage wins", R"({"stage_path":"s","cda_path":"c","learn_path":"l"})",
       kStageError, "s", "c", "l", ""},
      {"cda and learn bad: cda wins", R"({"stage_path":"/s","cda_path":"c","learn_path":"l"})",
       kCdaError, "/s", "c", "l", ""},
      {"lang is not checked", R"({"stage_path":"/s","lang":"../x"})", "", "/s", "", "", "../x"},
      {"a value equal to a key is no key", R"({"cda_path":"stage_path","stage_path":"/s"})",
       kCdaError, "/s", "stage_path", "", ""},
      {"first occurrence counts, even nested",
       R"({"inner":{"stage_path":"/first"},"stage_path":"/second"})", "", "/first", "", "", ""},
  };
  grixtest::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every row rewrites the same grix.json, so the path in the expected error stays the same
    // while the text changes.
    std::string path = dir.write("grix.json", c.json);
    Result<Config> config = loadConfigFile(path);
    // An empty error column means the load must succeed. A mismatch ends the whole test here,
    // before the value or the error of the wrong outcome is used.
    ASSERT_EQ(config.has_value(), c.error.empty());
    if (!config) {
      EXPECT_EQ(config.error(), c.error + path);
      continue;
    }
    // No row names a host, so this value comes from the loader and not from the file.
    EXPECT_EQ(config->host, "app.quorvane.com");
    EXPECT_EQ(config->stagePath, c.stage);
    EXPECT_EQ(config->cdaPath, c.cda);
    EXPECT_EQ(config->learnPath, c.learn);
    EXPECT_EQ(config->lang, c.lang);
  }
}

// A missing file, a blocked path, a directory and a denied read share one message. An empty file
// is different: it opens, and then fails for want of stage_path.
TEST(Config, UnopenableFileReadsAsNotFound) {
  grixtest::TempDir dir;
  std::vector<std::string> paths = {
      dir.path() + "/grix.json",                           // missing
      dir.write("file", "x") + "/grix.json",               // below a file
      dir.path(),                                          // a directory
  };
  // The content is valid, so only the missing read permission can make this load fail.
  std::string locked = dir.write("locked/grix.json", R"({"stage_path":"/stage"})");
  ASSERT_EQ(chmod(locked.c_str(), 0), 0);
  if (geteuid() != 0) paths.push_back(locked);  // root reads it regardless
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    Result<Config> config = loadConfigFile(path);
    ASSERT_FALSE(config);
    EXPECT_EQ(config.error(), "grix.json not found beside grix:\n  " + path);
  }
}

}  // namespace
}  // namespace grix
