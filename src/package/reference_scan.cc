// The "Sheetfile" scan over a text that arrives in pieces.  Both searches look
// for a pair of bytes, sixteen positions at a time, which is what keeps the walk near the speed of
// reading: a KiCad sheet is mostly quotes and parentheses, so a search that
// stops at every one of them costs more than the read.  Offsets are kept
// absolute, so that the bytes one search still needs (an open value, the
// last bytes that may start the word, a "(" and blanks that may precede
// "id") can be handed over again without the other search seeing them twice.
#include "package/reference_scan.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace grix {

namespace {

constexpr std::string_view kWord = "\"Sheetfile\"";

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool endsAtom(char c) { return isBlank(c) || c == '(' || c == ')' || c == '"'; }

// The first i >= from with text[i] == a and text[i + 1] == b, or npos.  Sixteen
// positions at a time where SSE2 is there (every x86-64), byte by byte
// elsewhere; a pair of letters that is rare in KiCad's text makes this
// several times faster than a search that stops at every first letter.
size_t findPair(std::string_view text, size_t from, char a, char b) {
  const char* p = text.data();
  const size_t n = text.size();
  size_t i = from;
#if defined(__SSE2__)
  const __m128i wantA = _mm_set1_epi8(a), wantB = _mm_set1_epi8(b);
  for (; i + 17 <= n; i += 16) {
    __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_and_si128(_mm_cmpeq_epi8(first, wantA), _mm_cmpeq_epi8(second, wantB))));
    if (mask != 0) return i + static_cast<size_t>(__builtin_ctz(mask));
  }
#endif
  for (; i + 1 < n; ++i)
    if (p[i] == a && p[i + 1] == b) return i;
  return std::string_view::npos;
}

// The first whole quoted word at or after `from`, or npos; found by its
// "Sh", which few other words hold.
size_t findWord(std::string_view text, size_t from) {
  for (size_t at = findPair(text, from + 1, 'S', 'h'); at != std::string_view::npos;
       at = findPair(text, at + 1, 'S', 'h')) {
    if (text.compare(at - 1, kWord.size(), kWord) == 0) return at - 1;
  }
  return std::string_view::npos;
}

}  // namespace

std::string unescaped(std::string_view raw) {
  std::string value;
  value.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\\' && i + 1 < raw.size()) ++i;
    value += raw[i];
  }
  return value;
}

// Returns where this search needs the text kept from.
size_t ReferenceScan::scanSheetfile(std::string_view text, bool atEnd) {
  size_t pos = static_cast<size_t>(wordFrom_ - base_);
  for (;;) {
    size_t at = findWord(text, pos);
    if (at == std::string_view::npos) {
      // The last bytes may be the start of the word.
      pos = std::max(pos, text.size() >= kWord.size() ? text.size() - kWord.size() + 1 : 0);
      break;
    }
    size_t q = text.find_first_of("\n\")", at + kWord.size());
    if (q == std::string_view::npos && !atEnd) {
      pos = at;
      break;
    }
    if (q == std::string_view::npos || text[q] != '"') {
      pos = at + kWord.size();
      continue;
    }
    size_t i = q + 1;
    while (i < text.size() && text[i] != '"') i += (text[i] == '\\' && i + 1 < text.size()) ? 2 : 1;
    if (i >= text.size() && !atEnd) {  // the value goes on in the next bytes
      pos = at;
      break;
    }
    std::string_view raw = text.substr(q + 1, i - q - 1);
    if (!raw.empty()) hits_.push_back({base_ + at, unescaped(raw)});
    pos = at + kWord.size();
  }
  wordFrom_ = base_ + pos;
  return pos;
}

size_t ReferenceScan::scanIdForm(std::string_view text, bool atEnd) {
  size_t pos = static_cast<size_t>(idFrom_ - base_);
  for (size_t j = findPair(text, pos, 'i', 'd'); j != std::string_view::npos; j = findPair(text, j + 1, 'i', 'd')) {
    if (j + 2 == text.size() && !atEnd) break;  // what follows decides; kept below
    if (j + 2 < text.size() && !endsAtom(text[j + 2])) continue;
    size_t b = j;
    while (b > 0 && isBlank(text[b - 1])) --b;
    if (b > 0 && text[b - 1] == '(') {
      idSeen_ = true;
      return text.size();
    }
  }
  // Keep a "(" at the end that only blanks and a beginning "i" or "id" follow.
  size_t t = text.size();
  if (t >= 2 && text.substr(t - 2) == "id") {
    t -= 2;
  } else if (t >= 1 && text[t - 1] == 'i') {
    t -= 1;
  }
  while (t > 0 && isBlank(text[t - 1])) --t;
  size_t keep = t > 0 && text[t - 1] == '(' ? t - 1 : text.size();
  idFrom_ = base_ + keep;
  return keep;
}

size_t ReferenceScan::scan(std::string_view text, bool atEnd) {
  size_t keepWord = scanSheetfile(text, atEnd);
  size_t keepId = idSeen_ ? text.size() : scanIdForm(text, atEnd);
  size_t done = std::min(keepWord, keepId);
  base_ += done;
  return done;
}

}  // namespace grix
