// The string table format: what each kind of line becomes, and how lookups
// and the one placeholder behave.  Translators edit these files by hand in
// any editor, so CR LF ends, stray blanks, tabs and byte-order marks all show
// up in practice.
#include "i18n/string_table.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace grix {
namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

struct ParseCase {
  const char* name;
  std::string text;
  Entries entries;
};

TEST(StringTable, ParseLines) {
  const ParseCase cases[] = {
      {"blanks and CR LF around key and value", "  heading  =  Hello world  \r\n",
       {{"heading", "Hello world"}}},
      {"CR LF on every line, last line without end", "a=1\r\nb=2\r\nc=3",
       {{"a", "1"}, {"b", "2"}, {"c", "3"}}},
      {"blanks and carriage returns mixed at the end", "a=1 \r \r\r\n", {{"a", "1"}}},
      {"carriage return alone is no line end", "a=1\rb=2\n", {{"a", "1\rb=2"}}},
      {"comments, empty and blank lines, lines without =",
       "; comment = not an entry\n\n   \n \r\njust words\n  ;indented comment\nk=v\n",
       {{"k", "v"}}},
      {"# is no comment character", "# note=kept\n", {{"# note", "kept"}}},
      {"second = stays in the value", "url=a=b=c\n", {{"url", "a=b=c"}}},
      {"empty key and empty value are stored", "=value\nkey=\n  =  \n",
       {{"", "value"}, {"key", ""}, {"", ""}}},
      {"backslash n is a line feed, backslash t is not", "k=one\\ntwo\\tthree\\\\n\n",
       {{"k", "one\ntwo\\tthree\\\n"}}},
      {"backslash at the end of a value stays", "k=end\\\n", {{"k", "end\\"}}},
      {"escapes are not decoded in keys", "a\\nb=v\n", {{"a\\nb", "v"}}},
      {"tabs are kept at both ends", "\tkey\t=\tvalue\t\n", {{"\tkey\t", "\tvalue\t"}}},
      {"byte-order mark is part of the first key", "\xEF\xBB\xBFtitle=T\ntitle=U\n",
       {{"\xEF\xBB\xBFtitle", "T"}, {"title", "U"}}},
      {"byte-order mark makes a comment an entry", "\xEF\xBB\xBF; x=y\n",
       {{"\xEF\xBB\xBF; x", "y"}}},
      {"duplicates are all stored in file order", "k=first\nk=second\n",
       {{"k", "first"}, {"k", "second"}}},
      {"bytes pass unchanged", "k=\xC3\xA9\xE2\x80\xA6\xFF\n", {{"k", "\xC3\xA9\xE2\x80\xA6\xFF"}}},
      {"NUL bytes do not end a line", std::string("k=a\0b\n", 6), {{"k", std::string("a\0b", 3)}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StringTable table;
    EXPECT_EQ(table.parse(c.text), !c.entries.empty());
    EXPECT_EQ(table.entries, c.entries);
    EXPECT_EQ(table.lang, "en");
  }
}

TEST(StringTable, ParseResultCountsEntriesAlreadyHeld) {
  StringTable table;
  for (const char* nothing : {"", "; only a comment\n;another\n", "\n\n\r\n", "no equals\n"}) {
    SCOPED_TRACE(nothing);
    EXPECT_FALSE(table.parse(nothing));
    EXPECT_TRUE(table.entries.empty());
  }
  ASSERT_TRUE(table.parse("a=1\n"));
  // A second parse appends, and its result tells about the whole table.
  EXPECT_TRUE(table.parse("; nothing new\n"));
  EXPECT_TRUE(table.parse("b=2\n"));
  EXPECT_EQ(table.entries, (Entries{{"a", "1"}, {"b", "2"}}));
}

TEST(StringTable, GetFindsFirstExactKeyOrAnswersTheKey) {
  StringTable table;
  table.parse("send=Send\nsend=Later\nSend=Upper\n\tcancel=Tabbed\n=empty key\n");
  const std::pair<const char*, const char*> cases[] = {
      {"send", "Send"},          // the first of two
      {"Send", "Upper"},         // case matters
      {"cancel", "cancel"},      // the stored key holds a tab
      {"\tcancel", "Tabbed"},
      {" send", " send"},        // the asked key is not trimmed
      {"heading", "heading"},    // missing
      {"", "empty key"},
  };
  for (const auto& [key, value] : cases) {
    SCOPED_TRACE(key);
    EXPECT_EQ(table.get(key), value);
  }
  EXPECT_EQ(StringTable{}.get("heading"), "heading");
}

TEST(StringTable, FormatReplacesOnlyTheFirstPlaceholder) {
  StringTable table;
  table.parse(
      "two={0} and {0}\n"
      "none=no placeholder\n"
      "edge={0}\n"
      "near={1} { 0} {0\n"
      "self=[{0}]\n");
  const struct {
    const char* key;
    const char* argument;
    const char* result;
  } cases[] = {
      {"two", "A", "A and {0}"},
      {"none", "A", "no placeholder"},
      {"edge", "", ""},
      {"near", "A", "{1} { 0} {0"},
      {"self", "{0}{0}", "[{0}{0}]"},  // the argument is not searched again
      {"missing {0}", "A", "missing A"},  // a missing key is formatted as itself
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(table.format(c.key, c.argument), c.result);
  }
}

TEST(StringTable, TrimmedCutsBlanksAndCarriageReturnsOnly) {
  const std::pair<std::string, std::string> cases[] = {
      {"  a b  ", "a b"},
      {"a \r \r", "a"},
      {"\ra\r", "\ra"},  // a carriage return at the start stays
      {"\ta\t", "\ta\t"},
      {"a\n", "a\n"},
      {"   ", ""},
      {"\r\r", ""},
      {"", ""},
  };
  for (const auto& [in, out] : cases) {
    SCOPED_TRACE(in);
    EXPECT_EQ(trimmed(in), out);
  }
}

}  // namespace
}  // namespace grix
