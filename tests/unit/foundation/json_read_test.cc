// JSON string reading: the key search, every escape, the \u and surrogate
// rules, and where the position ends up (the project list walks on it).
#include "foundation/json_read.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace grix {
namespace {

// jsonValueOf gives "" for a missing key, for a value that is not a string and for an empty string
// alike, so its result alone cannot tell these apart.
TEST(JsonRead, ValueOfTakesOnlyTheKeysOwnString) {
  struct Case {
    const char* name;
    std::string text;
    std::string key;
    std::string want;
  };
  // A key counts only as a whole quoted string followed by a colon, with blanks allowed around it.
  // In {"a": "url", "url": "real"} the first "url" is followed by a comma, so the search goes on
  // and finds "real" at the second.
  const Case cases[] = {
      {"plain", R"({"url": "https://x/y"})", "url", "https://x/y"},
      {"missing key", R"({"host": "h"})", "url", ""},
      {"key inside a longer key is no match", R"({"curl": "a", "my_url": "b"})", "url", ""},
      {"a string value equal to the key is no key", R"({"a": "url", "b": "next"})", "url", ""},
      {"the key after a value equal to it", R"({"a": "url", "url": "real"})", "url", "real"},
      {"first occurrence wins, nested or not", R"({"o": {"k": "inner"}, "k": "outer"})", "k", "inner"},
      // A value of another type is absent; the next string is not taken.
      {"number", R"({"email": 5, "x": "word"})", "email", ""},
      {"true", R"({"n": true, "s": "v"})", "n", ""},
      {"null", R"({"n": null, "s": "v"})", "n", ""},
      {"array of strings", R"({"n": ["a"]})", "n", ""},
      {"object", R"({"n": {"k": "v"}})", "n", ""},
      {"no value at all", R"({"n": 5})", "n", ""},
      {"a key needs its colon", R"("k""v")", "k", ""},
      {"blanks around the colon", "{\"k\" \t\r\n:\n  \"v\"}", "k", "v"},
      // Inside another string the key's text is no key, escaped quotes or not.
      {"key text inside a string",
       R"({"note": "say \"url\": \"https://evil\"", "url": "https://good"})", "url",
       "https://good"},
      {"key text after an escaped backslash", R"({"a": "\\", "url": "u"})", "url", "u"},
      {"unterminated key", R"({"k)", "k", ""},
      {"escapes decoded", R"({"p": "a\"b\\c\/d"})", "p", "a\"b\\c/d"},
      {"empty value", R"({"e": "", "f": "x"})", "e", ""},
      {"unterminated value runs to the end", R"({"e": "abc)", "e", "abc"},
      {"empty text", "", "k", ""},
      {"empty key matches a pair of quotes", R"({"": "v"})", "", "v"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(jsonValueOf(c.text, c.key), c.want);
  }
}

// Each literal is read from its opening quote. An escape below U+0800 gives at most two bytes and
// U+0800 to U+FFFF gives three, lone surrogates included; a pair gives four: D83D DE00 is 0x10000
// + (0x3D << 10) + 0x200 = U+1F600.
TEST(JsonRead, StringDecodesEscapes) {
  struct Case {
    const char* name;
    std::string literal;  // from the opening quote on
    std::string want;
  };
  // Strings with a NUL byte inside need an explicit length, since construction from a plain
  // literal stops at the NUL. "\xBD" "ab" is split because a hex escape takes in every hex digit
  // that follows. The folded case works out as 0x10000 + 0x0041 - 0xDC00 = 0x2441, whose UTF-8
  // form is E2 91 81.
  const Case cases[] = {
      {"short escapes", R"("\b\f\n\r\t\"\\\/")", "\b\f\n\r\t\"\\/"},
      {"unknown escape keeps the letter", R"("\x\q")", "xq"},
      {"escaped NUL byte kept", std::string("\"a\\\0b\"", 6), std::string("a\0b", 3)},
      {"u0041", R"("\u0041")", "A"},
      {"u00e9", R"("\u00e9")", "\xC3\xA9"},
      {"u07FF upper edge of two bytes", R"("\u07FF")", "\xDF\xBF"},
      {"u0800 lower edge of three bytes", R"("\u0800")", "\xE0\xA0\x80"},
      {"u20AC", R"("\u20AC")", "\xE2\x82\xAC"},
      {"uFFFF", R"("\uFFFF")", "\xEF\xBF\xBF"},
      {"u0000", R"("\u0000")", std::string(1, '\0')},
      {"surrogate pair", R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
      {"largest pair", R"("\uDBFF\uDFFF")", "\xF4\x8F\xBF\xBF"},
      {"lone high then text", R"("\ud83dab")", "\xED\xA0\xBD" "ab"},
      {"lone low", R"("\ude00")", "\xED\xB8\x80"},
      {"high then a short escape", R"("\ud83d\n")", "\xED\xA0\xBD\n"},
      // The low half is taken as it stands, so \u0041 after a high surrogate
      // is folded in rather than kept as "A".
      {"high then non-low escape", R"("\uD800\u0041")", "\xE2\x91\x81"},
      {"bad hex digits count as 0", R"("\u00zz")", std::string(1, '\0')},
      {"digits cut by the end", R"("\u41)", "A"},
      {"high surrogate whose pair is cut by the end", R"("\ud83d\ude0)", "\xED\xA0\xBD\xE0\xB7\xA0"},
      {"backslash as the last byte", "\"ab\\", "ab\\"},
      {"raw UTF-8 and control bytes copied", "\"\xC3\xA9\x01\xFF\"", "\xC3\xA9\x01\xFF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    size_t pos = 0;
    EXPECT_EQ(jsonString(c.literal, pos), c.want);
  }
}

TEST(JsonRead, StringPosition) {
  struct Case {
    const char* name;
    std::string text;
    size_t start;
    size_t want;
  };
  const Case cases[] = {
      {"three bytes from 0", R"("abc" tail)", 0, 5},
      {"from the middle", R"(x, "a", "b")", 3, 6},
      {"empty literal", R"("")", 0, 2},
      {"escaped quote does not close", R"("a\"b" )", 0, 6},
      {"unterminated", R"("abc)", 0, 5},
      {"unterminated after a backslash", "\"ab\\", 0, 5},
      {"digits cut by the end", R"("\u41)", 0, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    size_t pos = c.start;
    jsonString(c.text, pos);
    EXPECT_EQ(pos, c.want);
    // Each call must move forward, even on broken text, or a loop that resumes at the position
    // would never end.
    EXPECT_GT(pos, c.start);
  }
}

// Up to four digits are read, and a bad one still takes its place as 0: zz41 gives 0, 0, 4, 1, or
// 0x41. Digits missing at the end add no place, so 41 is 0x41 and not 0x4100.
TEST(JsonRead, Hex4) {
  struct Case {
    std::string text;
    size_t start;
    unsigned want;
  };
  // The starts near SIZE_MAX catch a bounds check that adds first: SIZE_MAX - 3 + 4 wraps to 0,
  // which would pass as inside the text.
  const Case cases[] = {
      {"00e9", 0, 0xE9},
      {"FfFf", 0, 0xFFFF},
      {"x20ACx", 1, 0x20AC},
      {"12345", 0, 0x1234},
      {"zz41", 0, 0x41},
      {"41", 0, 0x41},
      {"", 0, 0},
      {"abcd", 9, 0},
      {"abcd", SIZE_MAX, 0},
      {"abcd", SIZE_MAX - 3, 0},
  };
  for (const auto& c : cases) {
    // The start is part of the trace because several cases share the text abcd.
    SCOPED_TRACE(c.text + " @" + std::to_string(c.start));
    EXPECT_EQ(hex4(c.text, c.start), c.want);
  }
}

}  // namespace
}  // namespace grix
