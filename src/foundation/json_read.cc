// JSON string values by key search.  One forward scan, every index checked
// against the text's size before it is used: no text can make these read
// outside it.  The scan steps over whole string literals, so a key is only
// ever found where a literal begins, never inside another string, and only a
// literal followed by a colon counts as a key.  Malformed input still yields something (bad hex digits count
// as 0, an unterminated literal runs to the end) because callers only ever
// treat an empty value as absent.
#include "foundation/json_read.h"

#include <cstdint>
#include <string_view>

namespace grix {

namespace {

void appendUtf8(std::string& out, uint32_t cp) {
  if (cp <= 0x7F) {
    out.push_back(static_cast<char>(cp));
  } else if (cp <= 0x7FF) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp <= 0xFFFF) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

unsigned hexDigit(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
  return 0;
}

// Just past the closing quote of the literal that opens at `pos`, or
// text.size() + 1 when the text ends first: where jsonString stops.
size_t literalEnd(const std::string& text, size_t pos) {
  size_t i = pos + 1;
  while (i < text.size() && text[i] != '"') i += text[i] == '\\' && i + 1 < text.size() ? 2 : 1;
  return i + 1;
}

// The first position from `i` on that holds no JSON blank (or the text's end).
size_t skipBlanks(const std::string& text, size_t i) {
  while (i < text.size() && std::string_view(" \t\n\r").find(text[i]) != std::string_view::npos) ++i;
  return i;
}

}  // namespace

unsigned hex4(const std::string& text, size_t start) {
  if (start > SIZE_MAX - 4) return 0;
  unsigned value = 0;
  for (size_t i = start; i < start + 4 && i < text.size(); ++i) {
    value = (value << 4) + hexDigit(text[i]);
  }
  return value;
}

std::string jsonString(const std::string& text, size_t& pos) {
  std::string out;
  const size_t n = text.size();
  size_t i = pos + 1;
  while (i < n) {
    char c = text[i];
    if (c == '"') break;
    if (c != '\\' || i + 1 == n) {
      out.push_back(c);
      ++i;
      continue;
    }
    char letter = text[i + 1];
    switch (letter) {
      case 'b': out.push_back('\b'); break;
      case 'f': out.push_back('\f'); break;
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case 'u': {
        uint32_t cp = hex4(text, i + 2);
        size_t next = i + 6;
        // A high surrogate combines with the \u escape right after it; the
        // low half is taken as it stands.
        if (cp >= 0xD800 && cp <= 0xDBFF && n - i >= 12 && text[i + 6] == '\\' &&
            text[i + 7] == 'u') {
          uint32_t low = hex4(text, i + 8);
          cp = 0x10000 + (cp - 0xD800) * 1024 + low - 0xDC00;
          next = i + 12;
        }
        appendUtf8(out, cp);
        i = next;
        continue;
      }
      default: out.push_back(letter); break;
    }
    i += 2;
  }
  pos = i + 1;
  return out;
}

std::string jsonValueOf(const std::string& text, const std::string& key) {
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    if (text[i] != '"') {
      ++i;
      continue;
    }
    const size_t start = i;
    const size_t end = literalEnd(text, start);
    i = end;
    if (end > n || end - start - 2 != key.size() || text.compare(start + 1, key.size(), key) != 0) {
      continue;
    }
    size_t at = skipBlanks(text, end);
    if (at >= n || text[at] != ':') continue;  // the key's text as a value, not the key
    at = skipBlanks(text, at + 1);
    if (at >= n || text[at] != '"') return "";  // a number, object, ...: not a string
    return jsonString(text, at);
  }
  return "";
}

}  // namespace grix
