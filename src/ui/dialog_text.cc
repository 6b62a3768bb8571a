// Wrapping counts display columns rather than bytes, so that a Chinese line
// and a Russian line of the same width on screen break alike: zenity's form
// never wraps its text itself, and one unbroken paragraph makes a window
// wider than a laptop screen.  Lines are cut on character boundaries so that
// no window is handed a broken UTF-8 sequence.
#include "ui/dialog_text.h"

#include <cstdint>
#include <vector>

namespace grix {

namespace {

// Length of the UTF-8 sequence that starts with `lead` (1 for a stray byte).
std::size_t sequenceLength(unsigned char lead) {
  if (lead >= 0xF0 && lead < 0xF8) return 4;
  if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
  if (lead >= 0xC0) return 2;
  return 1;
}

uint32_t codePoint(const std::string& text, std::size_t at, std::size_t length) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  switch (length) {
    case 2: return (byte(0) & 0x1Fu) << 6 | (byte(1) & 0x3Fu);
    case 3: return (byte(0) & 0x0Fu) << 12 | (byte(1) & 0x3Fu) << 6 | (byte(2) & 0x3Fu);
    case 4:
      return (byte(0) & 0x07u) << 18 | (byte(1) & 0x3Fu) << 12 | (byte(2) & 0x3Fu) << 6 |
             (byte(3) & 0x3Fu);
    default: return byte(0);
  }
}

bool isWide(uint32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) ||
         (c >= 0x3041 && c <= 0x33FF) || (c >= 0x3400 && c <= 0x4DBF) ||
         (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
         (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

struct Glyph {
  std::size_t at, length, width;
  bool wide;
};

std::vector<Glyph> glyphsOf(const std::string& line) {
  std::vector<Glyph> glyphs;
  for (std::size_t i = 0; i < line.size();) {
    std::size_t length = sequenceLength(static_cast<unsigned char>(line[i]));
    if (i + length > line.size()) length = 1;
    bool wide = length > 1 && isWide(codePoint(line, i, length));
    glyphs.push_back({i, length, wide ? 2u : 1u, wide});
    i += length;
  }
  return glyphs;
}

std::string wrapLine(const std::string& line, std::size_t columns) {
  std::vector<Glyph> glyphs = glyphsOf(line);
  std::string out;
  std::size_t start = 0;  // first glyph of the current output line
  while (start < glyphs.size()) {
    std::size_t width = 0, end = start, breakAt = glyphs.size();
    bool dropBlank = false;
    while (end < glyphs.size() && width + glyphs[end].width <= columns) {
      width += glyphs[end].width;
      ++end;
    }
    if (end == glyphs.size()) {
      out += line.substr(glyphs[start].at);
      break;
    }
    // The last blank that fits (or the blank that did not fit), else a
    // place between wide characters.
    for (std::size_t i = end; i > start; --i) {
      if (line[glyphs[i].at] == ' ') {
        breakAt = i;
        dropBlank = true;
        break;
      }
      if (glyphs[i].wide || glyphs[i - 1].wide) {
        breakAt = i;
        break;
      }
    }
    if (breakAt == glyphs.size()) {
      // An unbroken run (a link): keep it whole, up to the next blank.
      std::size_t next = end;
      while (next < glyphs.size() && line[glyphs[next].at] != ' ') ++next;
      if (next == glyphs.size()) {
        out += line.substr(glyphs[start].at);
        break;
      }
      breakAt = next;
      dropBlank = true;
    }
    out += line.substr(glyphs[start].at, glyphs[breakAt].at - glyphs[start].at);
    out += '\n';
    start = dropBlank ? breakAt + 1 : breakAt;
  }
  return out;
}

}  // namespace

std::size_t displayWidth(const std::string& text) {
  std::size_t width = 0;
  for (const Glyph& g : glyphsOf(text)) width += g.width;
  return width;
}

std::string wrapText(const std::string& text, std::size_t columns) {
  std::string out;
  std::size_t from = 0;
  while (true) {
    std::size_t feed = text.find('\n', from);
    out += wrapLine(text.substr(from, feed == std::string::npos ? std::string::npos : feed - from),
                    columns);
    if (feed == std::string::npos) return out;
    out += '\n';
    from = feed + 1;
  }
}

std::string capForWindow(const std::string& text, std::size_t maxLines, std::size_t maxLineBytes) {
  std::string out;
  std::size_t from = 0, lines = 0, left = 0;
  while (from <= text.size()) {
    std::size_t feed = text.find('\n', from);
    std::size_t end = feed == std::string::npos ? text.size() : feed;
    if (lines == maxLines) {
      ++left;
    } else {
      std::string line = text.substr(from, end - from);
      if (line.size() > maxLineBytes) {
        std::size_t cut = maxLineBytes;
        while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
        line = line.substr(0, cut) + "\xE2\x80\xA6";
      }
      if (lines > 0) out += '\n';
      out += line;
      ++lines;
    }
    if (feed == std::string::npos) break;
    from = feed + 1;
  }
  if (left > 0) {
    out += "\n\xE2\x80\xA6 and " + std::to_string(left) + " more line" + (left == 1 ? "" : "s") +
           " (the whole text is in the log)";
  }
  return out;
}

std::string zenityEscaped(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '\\': out += "\\\\"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace grix
