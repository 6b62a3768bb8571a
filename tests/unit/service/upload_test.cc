// The upload's own logic, piece by piece: the form part's file name and curl
// value, the argument vector, and the reading of curl's outcome.  curl itself
// and the service are run for real by the end-to-end tests of --stage.
#include "service/upload.h"

#include <gtest/gtest.h>

#include "test_env.h"

namespace grix {
namespace {

Config stageConfig() {
  Config c;
  c.host = kServiceHost;
  c.stagePath = "/stage";
  c.ok = true;
  return c;
}

TEST(Upload, SanitizedPartNameReplacesOnlyTheFourBreakingBytes) {
  struct Case { std::string in, out; } cases[] = {
      {"amp.zip", "amp.zip"},
      {"a;b.zip", "a_b.zip"},
      {"q\"x\".zip", "q_x_.zip"},
      {"l\nc\r.zip", "l_c_.zip"},
      {"a,b \\ \xC3\xBC=@.zip", "a,b \\ \xC3\xBC=@.zip"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(sanitizedPartName(c.in), c.out) << c.in;
}

TEST(Upload, FormValueQuotesPathAndNameInCurlsSyntax) {
  struct Case { std::string path, name, value; } cases[] = {
      {"/tmp/quorvane/amp.zip", "amp.zip",
       "schematic=@\"/tmp/quorvane/amp.zip\";filename=\"amp.zip\";type=application/zip"},
      // ";" and "," are curl's separators outside quotes; '"' and '\' are
      // escaped inside them.
      {"/t/a;b,c.zip", "a_b,c.zip",
       "schematic=@\"/t/a;b,c.zip\";filename=\"a_b,c.zip\";type=application/zip"},
      {"/t/q\"u\\o.zip", "x\\y.zip",
       "schematic=@\"/t/q\\\"u\\\\o.zip\";filename=\"x\\\\y.zip\";type=application/zip"},
  };
  for (const auto& c : cases) EXPECT_EQ(schematicFormValue(c.path, c.name), c.value) << c.path;
}

TEST(Upload, CommandCarriesEmailAndLangOnlyWhenGiven) {
  const std::vector<std::string> head = {"curl", "-sS", "--connect-timeout", "10", "-m", "150",
                                         "-X", "POST"};
  const std::vector<std::string> tail = {
      "-F", "schematic=@\"/z/a;b.zip\";filename=\"a_b.zip\";type=application/zip",
      "--write-out", "\n%{http_code}", "https://app.quorvane.com/stage"};
  struct Case { std::string email, lang; std::vector<std::string> middle; } cases[] = {
      {"@me;x@example.com", "de",
       {"--form-string", "email=@me;x@example.com", "--form-string", "lang=de"}},
      {"", "en", {"--form-string", "lang=en"}},
      {"u@example.com", "", {"--form-string", "email=u@example.com"}},
      {"", "", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> want = head;
    want.insert(want.end(), c.middle.begin(), c.middle.end());
    want.insert(want.end(), tail.begin(), tail.end());
    EXPECT_EQ(uploadCommand(stageConfig(), "/z/a;b.zip", "a;b.zip", c.email, c.lang), want)
        << c.email << "|" << c.lang;
  }
}

TEST(Upload, ReplyReadingGivesTheUrlOrTheReason) {
  const std::string long_body = "{\"note\": \"" + std::string(300, 'x') + "\"}";
  struct Case { int exit; std::string output, url, error; } cases[] = {
      {0, "{\"url\": \"https://app.quorvane.com/p/1\"}\n200", "https://app.quorvane.com/p/1", ""},
      // Trailing CR and blanks after the status still count as 200.
      {0, "{\"url\":\"https://h/x\"}\n200\r \r", "https://h/x", ""},
      // The split is at the last line feed: a body may hold line feeds.
      {0, "{\n \"url\": \"https://h/a\\nb\"\n}\n200", "https://h/a\nb", ""},
      {0, "{\"error\": \"Bad archive\"}\n201", "", "server returned HTTP 201 - Bad archive"},
      {0, "<html>oops</html>\n500", "", "server returned HTTP 500"},
      {0, "{\"error\": \"\"}\n404", "", "server returned HTTP 404"},
      {0, "{\"url\": \"https://h/x\"}", "", "server returned HTTP ?"},
      {0, "{\"url\": \"https://h/x\"}\n 200", "", "server returned HTTP  200"},
      {0, "{\"ok\": true}\n200", "", "reply carried no url: {\"ok\": true}"},
      {0, "{\"url\": \"\"}\n200", "", "reply carried no url: {\"url\": \"\"}"},
      {0, long_body + "\n200", "", "reply carried no url: " + long_body.substr(0, 200)},
      {0, "{\"url\": \"file:///etc/passwd\"}\n200", "",
       "reply carried no usable url: {\"url\": \"file:///etc/passwd\"}"},
      {0, "{\"url\": \"http://h/x\"}\n200", "",
       "reply carried no usable url: {\"url\": \"http://h/x\"}"},
      // After a failed curl, what the service sent comes along, but not the
      // status that --write-out prints even when nothing was received.
      {7, "\n000", "", "upload failed (curl exit 7)"},
      {127, "", "", "upload failed (curl exit 127)"},
      {18, "{\"url\": \"https://h/x\n200", "", "upload failed (curl exit 18): {\"url\": \"https://h/x"},
      {28, std::string(250, 'y') + "\n200", "", "upload failed (curl exit 28): " + std::string(200, 'y')},
      {128, "cut off\n20", "", "upload failed (curl exit 128): cut off\n20"},
      {56, "\n\n000", "", "upload failed (curl exit 56): \n"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_EQ(urlFromReply(c.exit, c.output, error), c.url) << c.output;
    EXPECT_EQ(error, c.error) << c.output;
  }
}

TEST(Upload, OnlyAnAbsoluteHttpsUrlWithAHostIsAWebPage) {
  struct Case { std::string url; bool ok; } cases[] = {
      {"https://app.quorvane.com/p/1?lang=en#top", true},
      {"https://h", true},
      {"https://user@h:8443/x", true},
      {"https://[::1]/x", true},
      {"https://", false},
      {"https:///path", false},
      {"https://?q", false},
      {"https://user@/x", false},
      {"https://:443/x", false},
      {"http://h/x", false},
      {"HTTPS://h/x", false},
      {"https:/h/x", false},
      {"file:///home/u/x.desktop", false},
      {"/home/u/x.desktop", false},
      {" https://h/x", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isWebPageUrl(c.url), c.ok) << c.url;
}

TEST(Upload, AMissingOrEmptyArchiveIsRefusedBeforeCurl) {
  grixtest::TempDir dir;
  std::string empty = dir.write("empty.zip", "");
  for (const std::string& path : {empty, dir.path() + "/missing.zip", dir.path()}) {
    std::string error;
    EXPECT_EQ(stageArchive(stageConfig(), path, "x.zip", "", "en", error), "") << path;
    EXPECT_EQ(error, "archive could not be re-read") << path;
  }
}

}  // namespace
}  // namespace grix
