// Shaping a text for a window: wrapped so that a window fits a small laptop
// screen in every language, capped so that a huge report (thousands of paths)
// still fits one command-line argument and one screen, and escaped for
// zenity, which reads texts as markup.  Pure functions over UTF-8 bytes.
#pragma once
#include <cstddef>
#include <string>

namespace grix {

// The columns a UTF-8 text takes on screen: East Asian wide characters (CJK,
// Hangul, kana, full-width forms) take 2, other characters 1.  Continuation
// bytes and invalid bytes take nothing and 1 respectively.
std::size_t displayWidth(const std::string& text);

// `text` with line feeds added so that no line is wider than `columns`: a line
// is broken at its last blank that fits (the blank is dropped), or between two
// wide characters, or, for an unbroken run wider than a line (a long link),
// not at all.  Existing line feeds stay; nothing else changes.
std::string wrapText(const std::string& text, std::size_t columns);

// At most `maxLines` lines of `text`, each cut to `maxLineBytes` bytes at a
// character boundary (with "…" added), then, when lines were left out, one
// line "… and K more lines (the whole text is in the log)".  A text that fits
// comes back unchanged.
std::string capForWindow(const std::string& text, std::size_t maxLines = 40,
                         std::size_t maxLineBytes = 300);

// `text` as zenity must receive it to show it verbatim: zenity undoes C-style
// backslash escapes and then reads Pango markup, so "\" becomes "\\" and &, <
// and > become entities.
std::string zenityEscaped(const std::string& text);

}  // namespace grix
