// Shaping texts for windows: wrapping by display columns (wide CJK
// characters count two), the cap that keeps a huge report within one
// argument and one screen, and zenity's escaping.
#include "ui/dialog_text.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace grix {
namespace {

TEST(DialogText, WrapsAtBlanksByDisplayColumns) {
  struct Case {
    const char* what;
    std::string text;
    std::size_t columns;
    std::string wrapped;
  } cases[] = {
      {"fits", "one two", 7, "one two"},
      {"breaks at the last blank that fits", "one two three", 8, "one two\nthree"},
      {"the blank that does not fit", "abcd efgh", 4, "abcd\nefgh"},
      {"keeps line feeds and blank lines", "a b\n\nc d", 3, "a b\n\nc d"},
      {"a link longer than a line stays whole", "see https://app.quorvane.com/learn?lang=de now",
       10, "see\nhttps://app.quorvane.com/learn?lang=de\nnow"},
      // Each CJK character is two columns: four of them fill eight.
      {"wide characters break between them", "\xE4\xB8\x80\xE4\xBA\x8C\xE4\xB8\x89\xE5\x9B\x9B\xE4\xBA\x94", 8,
       "\xE4\xB8\x80\xE4\xBA\x8C\xE4\xB8\x89\xE5\x9B\x9B\n\xE4\xBA\x94"},
      // Cyrillic letters are two bytes but one column.
      {"two-byte letters count once", "\xD0\xB0\xD0\xB1 \xD0\xB2\xD0\xB3", 5,
       "\xD0\xB0\xD0\xB1 \xD0\xB2\xD0\xB3"},
      {"empty", "", 10, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(wrapText(c.text, c.columns), c.wrapped);
  }
}

TEST(DialogText, NoWrappedLineIsWiderThanAsked) {
  std::string text;
  for (int i = 0; i < 200; ++i) text += (i % 7 == 0 ? "\xE6\xBC\xA2\xE5\xAD\x97 " : "word ");
  std::istringstream lines(wrapText(text, 72));
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    EXPECT_LE(displayWidth(line), 72u) << line;
    ++count;
  }
  EXPECT_GT(count, 10);
}

TEST(DialogText, CapKeepsTheHeadAndSaysHowMuchIsLeftOut) {
  EXPECT_EQ(capForWindow("a\nb\nc", 3), "a\nb\nc");
  EXPECT_EQ(capForWindow("a\nb\nc\nd\ne", 2),
            "a\nb\n\xE2\x80\xA6 and 3 more lines (the whole text is in the log)");
  EXPECT_EQ(capForWindow("a\nb", 1), "a\n\xE2\x80\xA6 and 1 more line (the whole text is in the log)");
  // A long line is cut at a character boundary, never inside a sequence.
  EXPECT_EQ(capForWindow("ab\xD0\xB0\xD0\xB1", 5, 3), "ab\xE2\x80\xA6");

  std::string huge;
  for (int i = 0; i < 5000; ++i) huge += "/home/user/projects/amp/skipped/sheet_" + std::to_string(i) + ".txt\n";
  std::string capped = capForWindow(huge);
  EXPECT_LT(capped.size(), 20000u);  // far below the 128 KiB of one argument
  EXPECT_NE(capped.find("and 4961 more lines"), std::string::npos);
}

TEST(DialogText, ZenityEscaping) {
  struct Case {
    const char* what;
    std::string text, shown;
  } cases[] = {
      {"markup characters", "a & b <i>c</i> > d", "a &amp; b &lt;i&gt;c&lt;/i&gt; &gt; d"},
      {"a link with a query", "https://app.quorvane.com/x?a=1&lang=de",
       "https://app.quorvane.com/x?a=1&amp;lang=de"},
      {"backslashes survive its unescaping", "C:\\new\\t \\\\", "C:\\\\new\\\\t \\\\\\\\"},
      {"an entity stays literal", "&amp;", "&amp;amp;"},
      {"plain text and line breaks", "line 1\n  line 2", "line 1\n  line 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(zenityEscaped(c.text), c.shown);
  }
}

}  // namespace
}  // namespace grix
