// Reading one sheet's text for what the walk needs: is it a KiCad schematic,
// and which sheet files does it reference.
//
// Two forms name a sub-sheet's file.  KiCad 8 and later write the sheet
// symbol's property "Sheetfile"; it is found by a plain byte scan for the
// quoted word, which also works on text that is not well formed.  KiCad 6 and
// 7 wrote the file as the property with field id 1 of a (sheet ...) form,
// under a name in the language of the KiCad that saved it ("Sheet file",
// "Fichier de feuille", ...); finding it takes a small tokenizer that knows
// strings and nesting, because symbols carry an (id 1) property too (their
// value) and only properties of sheet forms count.  When one property is found
// by both (KiCad 7 wrote "Sheetfile" with an id), it is taken once.
//
// KiCad 8 and later write no (id ...) form at all, so the tokenizer runs only
// on text where some "(" is followed, after blanks, by the atom "id": a cheap
// byte scan that lets through every text the tokenizer could find a value in.
// The tokenizer itself looks at views into the text and copies a value only
// when it is one, since a sheet of a large design holds millions of atoms.
#include "package/sheet_refs.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <utility>

#include "package/reference_scan.h"

namespace grix {

namespace {

// A reference and the offset of the quoted property name it came from.
using Hit = std::pair<size_t, std::string>;

bool earlier(const Hit& a, const Hit& b) { return a.first < b.first; }

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A quoted string whose opening quote is at text[at]: its bytes between the
// quotes, escapes still in, and the offset behind the closing quote (the end
// of the text for an unterminated string).  A backslash escapes the byte
// after it, a quote included.
struct Quoted {
  std::string_view raw;
  size_t end;
};

Quoted quotedAt(std::string_view text, size_t at) {
  size_t i = at + 1;
  while (i < text.size() && text[i] != '"') i += (text[i] == '\\' && i + 1 < text.size()) ? 2 : 1;
  return {text.substr(at + 1, i - at - 1), i < text.size() ? i + 1 : i};
}

bool endsAtom(char c) { return isBlank(c) || c == '(' || c == ')' || c == '"'; }

// What a form is, as far as the id-1 scan cares.
enum class Form : uint8_t { Fresh, Other, Sheet, Property, Id };

// One open property of a sheet form.
struct OpenProperty {
  size_t nameAt = std::string_view::npos;
  std::string_view value;  // raw, escapes still in
  bool id1 = false;
};

// The values of the (id 1) properties that are direct children of
// (sheet ...) forms.  Each open form costs two bytes, so deep nesting in
// damaged input stays cheap; there is no recursion.
std::vector<Hit> sheetIdOneValues(std::string_view text) {
  std::vector<Hit> hits;
  std::vector<std::pair<Form, uint8_t>> forms;  // kind, items seen (capped at 3)
  std::vector<OpenProperty> props;              // one per open Property form

  auto parentKind = [&] { return forms.size() < 2 ? Form::Other : forms[forms.size() - 2].first; };
  // An atom, or a string's raw bytes, `token`, starting at text[at], inside
  // the innermost form.
  auto item = [&](bool isString, std::string_view token, size_t at) {
    if (forms.empty()) return;
    auto& [kind, items] = forms.back();
    if (kind == Form::Fresh) {
      kind = Form::Other;
      if (!isString && token == "sheet") kind = Form::Sheet;
      if (!isString && token == "property" && parentKind() == Form::Sheet) {
        kind = Form::Property;
        props.emplace_back();
      }
      if (!isString && token == "id" && parentKind() == Form::Property) kind = Form::Id;
    } else if (kind == Form::Property && isString && items == 1) {
      props.back().nameAt = at;
    } else if (kind == Form::Property && isString && items == 2) {
      props.back().value = token;
    } else if (kind == Form::Id && !isString && items == 1 && token == "1") {
      props.back().id1 = true;
    }
    if (items < 3) ++items;
  };

  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (isBlank(c)) {
      ++i;
    } else if (c == '(') {
      if (!forms.empty() && forms.back().first != Form::Fresh && forms.back().second < 3)
        ++forms.back().second;  // a child form is an item of its parent
      if (!forms.empty() && forms.back().first == Form::Fresh) forms.back().first = Form::Other;
      forms.emplace_back(Form::Fresh, uint8_t{0});
      ++i;
    } else if (c == ')') {
      if (!forms.empty()) {
        if (forms.back().first == Form::Property) {
          OpenProperty& p = props.back();
          if (p.id1 && !p.value.empty()) hits.emplace_back(p.nameAt, unescaped(p.value));
          props.pop_back();
        }
        forms.pop_back();
      }
      ++i;
    } else if (c == '"') {
      Quoted q = quotedAt(text, i);
      item(true, q.raw, i);
      i = q.end;
    } else {
      size_t end = i;
      while (end < text.size() && !endsAtom(text[end])) ++end;
      item(false, text.substr(i, end - i), i);
      i = end;
    }
  }
  return hits;
}

std::vector<std::string> valuesOf(std::vector<Hit>& hits) {
  std::vector<std::string> values;
  values.reserve(hits.size());
  for (Hit& h : hits) values.push_back(std::move(h.second));
  return values;
}

}  // namespace

bool isKicadSchematic(std::string_view prefix) {
  size_t i = 0;
  while (i < prefix.size() && isBlank(prefix[i])) ++i;
  return prefix.substr(i, 10) == "(kicad_sch";
}

std::vector<std::string> sheetReferences(std::string_view text) {
  ReferenceScan scan;
  scan.scan(text, true);
  std::vector<Hit> byWord;
  byWord.reserve(scan.hits().size());
  for (SheetfileHit& h : scan.hits()) byWord.emplace_back(static_cast<size_t>(h.at), std::move(h.value));
  if (!scan.mayHoldIdForm()) return valuesOf(byWord);
  std::vector<Hit> byId = sheetIdOneValues(text);
  // Hits are made as their forms close, so nested ones come out of order.
  std::stable_sort(byId.begin(), byId.end(), earlier);
  // A property already found by its "Sheetfile" name is not taken again.
  std::erase_if(byId, [&](const Hit& h) {
    return std::binary_search(byWord.begin(), byWord.end(), h, earlier);
  });
  std::vector<Hit> all;
  all.reserve(byWord.size() + byId.size());
  std::merge(std::make_move_iterator(byWord.begin()), std::make_move_iterator(byWord.end()),
             std::make_move_iterator(byId.begin()), std::make_move_iterator(byId.end()),
             std::back_inserter(all), earlier);
  return valuesOf(all);
}

}  // namespace grix
