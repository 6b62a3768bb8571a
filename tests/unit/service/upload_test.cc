// The upload's own logic, piece by piece: the archive check, the form part's
// file name and curl value, the form as curl configuration, the argument
// vector, and the reading of curl's outcome.  curl itself and the service are
// run for real by the end-to-end tests of --stage.
#include "service/upload.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "foundation/subprocess.h"
#include "test_env.h"

namespace grix {
namespace {

// Checks an upload's pieces mostly through tables that pair an input with the exact result wanted.
// The text functions need only their arguments, checkedArchive runs against real files in a
// temporary folder, and stageArchive runs last with a PATH that holds no curl. The pieces depend
// on each other: file name and form value end up in the configuration curl reads from standard
// input, and urlFromReply takes apart the output the command line asks for.
Config stageConfig() {
  Config c;
  c.host = kServiceHost;
  c.stagePath = "/stage";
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

// The path must name the real file, so its ; survives inside the quotes, while the name in the
// second row comes already sanitized. schematicFormValue replaces nothing itself; it puts a
// backslash before a quote or backslash.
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

// With --config - curl reads the form from standard input, which keeps the path and e-mail address
// out of the process list. The --write-out format puts the status on a last line of its own, where
// urlFromReply splits it off. 1048576 is 1024 * 1024, the 1 MiB named in that function's error.
TEST(Upload, CommandLineCarriesNothingOfTheUsers) {
  const std::vector<std::string> want = {
      "curl", "-sS", "--globoff", "--connect-timeout", "10", "-m", "150", "--max-filesize",
      "1048576", "-X", "POST", "--config", "-", "--write-out", "\n%{http_code}",
      "https://app.quorvane.com/stage"};
  EXPECT_EQ(uploadCommand(stageConfig()), want);
}

TEST(Upload, ConfigQuotingEscapesWhatCurlUnescapes) {
  struct Case { std::string in, out; } cases[] = {
      {"plain", "\"plain\""},
      {"", "\"\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"tab\tlf\ncr\rvt\v", "\"tab\\tlf\\ncr\\rvt\\v\""},
      // Bytes curl's reader gives no meaning inside quotes stay as they are.
      {"# ; = : ' \xC3\xBC @<", "\"# ; = : ' \xC3\xBC @<\""},
  };
  for (const auto& c : cases) EXPECT_EQ(curlConfigQuoted(c.in), c.out) << c.in;
}

TEST(Upload, FormConfigCarriesEmailAndLangOnlyWhenGiven) {
  // Two layers of quoting meet here: schematicFormValue puts quotes around path and name, then the
  // configuration quoting wraps the whole value and puts a backslash before those inner quotes.
  const std::string file =
      "form = \"schematic=@\\\"/z/a;b.zip\\\";filename=\\\"a_b.zip\\\";type=application/zip\"\n";
  // form-string takes its value literally, so the leading @ and the ; of the first address are
  // sent as text; under form, curl would read @ as a file to attach. An empty value leaves out its
  // line, and the file part comes last.
  struct Case { std::string email, lang, lines; } cases[] = {
      {"@me;x@example.com", "de",
       "form-string = \"email=@me;x@example.com\"\nform-string = \"lang=de\"\n"},
      {"", "en", "form-string = \"lang=en\"\n"},
      {"q\"uo\\te\n@example.com", "", "form-string = \"email=q\\\"uo\\\\te\\n@example.com\"\n"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    Result<std::string> form = formConfig("/z/a;b.zip", "a_b.zip", c.email, c.lang);
    ASSERT_TRUE(form) << form.error();
    EXPECT_EQ(*form, c.lines + file) << c.email << "|" << c.lang;
  }
}

TEST(Upload, FormConfigRefusesWhatCurlWouldMisread) {
  // One byte over the limit, and below it exactly the limit. With the limit at 32768, big has
  // 32769 bytes; the 12 bytes of @example.com make it 32781, and the 3 bytes of /z/ make it 32772.
  const std::string big(kMaxFormValueBytes + 1, 'a');
  const std::string fits(kMaxFormValueBytes, 'a');
  const std::string tooLong = " too long to send (32769 bytes, at most 32768)";
  // The path - is refused as relative; curl would take it as standard input, which already carries
  // the configuration. Strings with a NUL are built with an explicit length, since the constructor
  // without one stops at the NUL. The last row shows that the limit applies to each value alone.
  struct Case { std::string path, name, email, lang, error; } cases[] = {
      {"-", "x.zip", "", "", "archive path is not absolute: -"},
      {"a.zip", "a.zip", "", "", "archive path is not absolute: a.zip"},
      {"", "x.zip", "", "", "archive path is not absolute: "},
      {"/z/a.zip", "a.zip", big + "@example.com", "en",
       "e-mail address too long to send (32781 bytes, at most 32768)"},
      {"/z/a.zip", "a.zip", "", big, "language code" + tooLong},
      {"/z/" + big, "a.zip", "", "", "archive path too long to send (32772 bytes, at most 32768)"},
      {"/z/a.zip", big, "", "", "file name" + tooLong},
      {"/z/a.zip", "a.zip", std::string("a\0b@example.org", 15), "",
       "e-mail address holds a NUL byte and cannot be sent"},
      {"/z/a.zip", "a.zip", "", std::string("e\0", 2),
       "language code holds a NUL byte and cannot be sent"},
      {"/z/a.zip", "a.zip", fits, fits, ""},
  };
  for (const auto& c : cases) {
    Result<std::string> form = formConfig(c.path, c.name, c.email, c.lang);
    EXPECT_EQ(form ? "" : form.error(), c.error) << c.path.substr(0, 20);
  }
}

TEST(Upload, ReplyReadingGivesTheUrlOrTheReason) {
  const std::string long_body = "{\"note\": \"" + std::string(300, 'x') + "\"}";
  // At exit 0 only status 200 leads to the url, and even 201 is refused. At any other exit tested,
  // a body with a url is still a failure, as the row with exit 18 shows. A complete status line is
  // dropped from the message, but the cut-off 20 stays. For exit 56, removing the last line feed
  // and 000 leaves one line feed to quote.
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
      // A reply beyond the cap, refused by curl or cut off by the capture.
      {63, "\n000", "", "upload failed (curl exit 63): the service's reply is larger than 1 MiB"},
      {kOutputTooLarge, std::string(300, 'z'), "",
       "upload failed: the service's reply is larger than 1 MiB"},
  };
  for (const auto& c : cases) {
    Result<std::string> url = urlFromReply(c.exit, c.output);
    EXPECT_EQ(url.value_or(""), c.url) << c.output;
    EXPECT_EQ(url ? "" : url.error(), c.error) << c.output;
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

TEST(Upload, OnlyANonEmptyRegularFileIsSent) {
  grixtest::TempDir dir;
  const std::string d = dir.path();
  std::string zip = dir.write("a.zip", "PK");
  std::string fifo = d + "/fifo.zip";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string locked = dir.write("locked.zip", "PK");
  ASSERT_EQ(chmod(locked.c_str(), 0), 0);
  dir.write("-", "PK");
  // A path leading through a regular file counts as missing. ./a.zip comes back as the folder plus
  // the name as given, without tidying, and an error repeats the name the caller passed.
  struct Case { std::string path, absolute, error; } cases[] = {
      {zip, zip, ""},
      {d + "/missing.zip", "", "no such file: " + d + "/missing.zip"},
      {zip + "/below.zip", "", "no such file: " + zip + "/below.zip"},
      {dir.write("empty.zip", ""), "", "empty file: " + d + "/empty.zip"},
      {d, "", "not a regular file: " + d},
      // A FIFO would block an open, and a reader, for ever.
      {fifo, "", "not a regular file: " + fifo},
      {"/dev/null", "", "not a regular file: /dev/null"},
      // Relative names are taken in the working folder and come back
      // absolute, "-" too: curl never gets to read its standard input.
      {"-", d + "/-", ""},
      {"./a.zip", d + "/./a.zip", ""},
      {"missing.zip", "", "no such file: missing.zip"},
  };
  // The working folder belongs to the whole process, so it is saved here and restored at the end.
  // Between the two chdir calls only EXPECT is used, because a failing ASSERT would return early
  // and leave later tests in the wrong folder.
  std::string cwd = std::filesystem::current_path().string();
  ASSERT_EQ(chdir(d.c_str()), 0);
  for (const auto& c : cases) {
    Result<std::string> checked = checkedArchive(c.path);
    EXPECT_EQ(checked.value_or(""), c.absolute) << c.path;
    EXPECT_EQ(checked ? "" : checked.error(), c.error) << c.path;
  }
  if (geteuid() != 0) {  // root reads it regardless
    Result<std::string> checked = checkedArchive(locked);
    EXPECT_EQ(checked ? "" : checked.error(),
              "unreadable file: " + locked + " (Permission denied)");
  }
  ASSERT_EQ(chdir(cwd.c_str()), 0);
}

TEST(Upload, ARefusedArchiveNeverReachesCurl) {
  grixtest::TempDir dir;
  grixtest::ScopedEnv env;
  env.set("PATH", dir.path());  // no curl: reaching it would say "curl exit 127"
  const std::string none = dir.path() + "/none.zip";
  Result<std::string> url = stageArchive(stageConfig(), none, "none.zip", "", "en");
  ASSERT_FALSE(url);
  EXPECT_EQ(url.error(), "no such file: " + none);
  // This archive passes the file check, so the refusal has to come from the length check in
  // formConfig. Had curl been tried, the error would name exit 127 instead.
  const std::string zip = dir.write("a.zip", "PK");
  url = stageArchive(stageConfig(), zip, "a.zip", std::string(40000, 'a'), "en");
  ASSERT_FALSE(url);
  EXPECT_EQ(url.error(), "e-mail address too long to send (40000 bytes, at most 32768)");
}

}  // namespace
}  // namespace grix
