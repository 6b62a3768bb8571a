// Language selection: the locale environment reduced to a code, the table
// that gets loaded for it (with English as the fallback), the code for the
// web site, and the code put into links.
#include "i18n/language.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>

#include "test_env.h"

namespace grix {
namespace {

const char* const kLocaleVariables[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};

// Clears the four locale variables for one test and puts back what the
// process had when it ends.
class LocaleEnvironment {
 public:
  LocaleEnvironment() { set(nullptr, nullptr, nullptr, nullptr); }

  // Sets the variables, in the order LANGUAGE, LC_ALL, LC_MESSAGES, LANG;
  // nullptr leaves one unset.
  void set(const char* language, const char* lcAll, const char* lcMessages, const char* lang) {
    const char* values[] = {language, lcAll, lcMessages, lang};
    for (int i = 0; i < 4; ++i) {
      env_.set(kLocaleVariables[i], values[i] ? std::optional<std::string>(values[i]) : std::nullopt);
    }
  }

 private:
  grixtest::ScopedEnv env_;
};

TEST(Language, OsLanguageCodeFromLang) {
  LocaleEnvironment env;
  const std::pair<const char*, const char*> cases[] = {
      {"de_DE.UTF-8", "de"}, {"pt_BR", "pt"},       {"en_US.UTF-8", "en"},
      {"fr_CH@euro", "fr"},  {"ja_JP.UTF-8", "ja"}, {"ru_RU.KOI8-R", "ru"},
      // Chinese: traditional by region or script anywhere in the name.
      {"zh_TW.UTF-8", "tw"}, {"zh_HK", "tw"},       {"zh_MO", "tw"},
      {"zh_Hant", "tw"},     {"ZH_tw", "tw"},       {"zh_CN.UTF-8", "cn"},
      {"zh_SG", "cn"},       {"zh", "cn"},          {"zh.UTF-8", "cn"},
      {"zh_CN.big5@tw", "cn"},  // the cuts come before the search
      {"zhx_TW", "en"},      // neither "zh" nor "zh_": a three-letter language
      {"ko_KR.UTF-8", "kr"}, {"ko", "kr"},          {"vi_VN", "vn"},
      {"iw_IL", "he"},       {"he_IL.UTF-8", "he"},
      {"C", "en"},           {"POSIX", "en"},       {"C.UTF-8", "en"},
      {"c.utf8", "en"},      {"posix@x", "en"},     // cut to a 5-letter language
      {"fil_PH", "en"},      {"ast_ES.UTF-8", "en"}, {"x", "en"},
      {".UTF-8", "en"},      {"@euro", "en"},       {"_DE", "en"},
      {"DE", "de"},          {"de@euro.UTF-8", "de"},  // "." cut first, then "@"
  };
  for (const auto& [value, code] : cases) {
    SCOPED_TRACE(value);
    env.set(nullptr, nullptr, nullptr, value);
    EXPECT_EQ(StringTable::osLanguageCode(), code);
  }
}

TEST(Language, OsLanguageCodeVariableOrder) {
  LocaleEnvironment env;
  const struct {
    const char* name;
    const char* language;
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    const char* code;
  } cases[] = {
      {"nothing set", nullptr, nullptr, nullptr, nullptr, "en"},
      {"all empty", "", "", "", "", "en"},
      {"LANGUAGE first entry wins", "de_AT:de", "fr_FR", "it_IT", "ja_JP", "de"},
      {"LANGUAGE without colon", "pl", nullptr, nullptr, "ja_JP", "pl"},
      {"LANGUAGE empty is skipped", "", "fr_FR", "it_IT", "ja_JP", "fr"},
      {"LANGUAGE starting with colon is skipped", ":de", nullptr, "it_IT", "ja_JP", "it"},
      {"LANGUAGE of colons only", ":::", nullptr, nullptr, "ja_JP", "ja"},
      {"LC_ALL empty falls to LC_MESSAGES", nullptr, "", "it_IT", "ja_JP", "it"},
      {"LC_ALL over LC_MESSAGES", nullptr, "es_ES", "it_IT", "ja_JP", "es"},
      {"LANG last", nullptr, nullptr, nullptr, "nl_NL.UTF-8", "nl"},
      // A variable that is set but unusable still wins over later ones.
      {"LC_ALL C beats LANG", nullptr, "C", nullptr, "de_DE", "en"},
      {"LANGUAGE entry is reduced too", "zh_TW:en", nullptr, nullptr, "de_DE", "tw"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    env.set(c.language, c.lcAll, c.lcMessages, c.lang);
    EXPECT_EQ(StringTable::osLanguageCode(), c.code);
  }
}

TEST(Language, SiteLanguageTakesTheRequestAsWritten) {
  LocaleEnvironment env;
  env.set(nullptr, nullptr, nullptr, "ja_JP.UTF-8");
  EXPECT_EQ(siteLanguage(""), "ja");
  EXPECT_EQ(siteLanguage("DE"), "de");
  EXPECT_EQ(siteLanguage("zh_TW"), "zh_tw");  // not mapped to "tw"
  EXPECT_EQ(siteLanguage("Ko"), "ko");
}

TEST(Language, WithLang) {
  const struct {
    const char* url;
    const char* code;
    const char* result;
  } cases[] = {
      {"https://h/cda?lang={lang}", "fr", "https://h/cda?lang=fr"},
      {"https://h/{lang}/x?lang={lang}", "de", "https://h/de/x?lang=de"},
      {"https://h/x", "de", "https://h/x"},
      {"{lang}{lang}", "{lang}", "{lang}{lang}"},  // inserted once, never expanded
      {"a{lang}b", "", "ab"},
      {"{lan{lang}g}", "x", "{lanxg}"},
      {"", "de", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(withLang(c.url, c.code), c.result);
  }
}

TEST(Language, LoadStringsFileReportsOpenAndEntries) {
  grixtest::TempDir dir;
  StringTable table;
  table.parse("kept=1\n");
  EXPECT_FALSE(loadStringsFile(dir.path() + "/missing.txt", table));
  EXPECT_EQ(table.get("kept"), "1");
  EXPECT_EQ(table.entries.size(), 1u);

  StringTable fresh;
  EXPECT_FALSE(loadStringsFile(dir.write("comments.txt", "; only\n"), fresh));
  EXPECT_TRUE(fresh.entries.empty());
  EXPECT_TRUE(loadStringsFile(dir.write("one.txt", "send=Senden\r\n"), fresh));
  EXPECT_EQ(fresh.get("send"), "Senden");
  EXPECT_EQ(fresh.lang, "en");  // the file alone does not name its language
}

// A folder laid out like the installation: i18n/grix_CODE.txt beside it.
class LoadStrings : public ::testing::Test {
 protected:
  void table(const std::string& code, const std::string& text) {
    dir_.write("i18n/grix_" + code + ".txt", text);
  }
  StringTable load(const std::string& language) { return loadStringsFrom(dir_.path(), language); }

  LocaleEnvironment env_;
  grixtest::TempDir dir_;
};

TEST_F(LoadStrings, PicksTheRequestedOrEnvironmentTableElseEnglish) {
  table("en", "send=Send\n");
  table("de", "send=Senden\n");
  table("ko", "send=ko file\n");
  table("kr", "send=kr file\n");
  table("zh_tw", "send=zh_tw file\n");
  table("fr", "; traduction à venir\n");
  table("it", "");
  env_.set(nullptr, nullptr, nullptr, "de_DE.UTF-8");

  const struct {
    const char* requested;
    const char* lang;
    const char* send;
  } cases[] = {
      {"", "de", "Senden"},            // from the environment
      {"DE", "de", "Senden"},          // configured, lower-cased
      {"ko", "ko", "ko file"},         // configured codes are not mapped
      {"zh_TW", "zh_tw", "zh_tw file"},
      {"ja", "en", "Send"},            // no such table
      {"fr", "en", "Send"},            // a table of comments only counts as missing
      {"it", "en", "Send"},            // an empty table too
      {"en", "en", "Send"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.requested);
    StringTable strings = load(c.requested);
    EXPECT_EQ(strings.lang, c.lang);
    EXPECT_EQ(strings.get("send"), c.send);
    EXPECT_EQ(strings.entries.size(), 1u);  // nothing of a failed table is kept
  }

  env_.set(nullptr, nullptr, nullptr, "ko_KR.UTF-8");
  EXPECT_EQ(load("").get("send"), "kr file");
}

TEST_F(LoadStrings, WithoutEnglishEveryLookupShowsItsKey) {
  env_.set(nullptr, nullptr, nullptr, "ja_JP.UTF-8");
  StringTable strings = load("");
  EXPECT_EQ(strings.lang, "en");
  EXPECT_TRUE(strings.entries.empty());
  EXPECT_EQ(strings.get("heading"), "heading");

  table("ja", "send=送信\n");
  strings = load("");
  EXPECT_EQ(strings.lang, "ja");
  EXPECT_EQ(strings.get("send"), "送信");
}

TEST_F(LoadStrings, UnreadableTableFallsBack) {
  table("en", "send=Send\n");
  // A folder in the table's place opens but reads as nothing.
  dir_.write("i18n/grix_nl.txt/inside", "send=Versturen\n");
  EXPECT_EQ(load("nl").get("send"), "Send");

  if (geteuid() == 0) GTEST_SKIP() << "root reads files without permission";
  table("de", "send=Senden\n");
  ASSERT_EQ(chmod((dir_.path() + "/i18n/grix_de.txt").c_str(), 0), 0);
  StringTable strings = load("de");
  EXPECT_EQ(strings.lang, "en");
  EXPECT_EQ(strings.get("send"), "Send");
}

}  // namespace
}  // namespace grix
