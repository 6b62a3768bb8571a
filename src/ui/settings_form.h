// The settings form: asks for the e-mail address twice, in a dialog or in the
// terminal, and accepts it when both answers match, are not empty and hold "@".
#pragma once
#include <string>

#include "i18n/string_table.h"

namespace grix {

// `text` with its first "{0}" replaced by `argument`; unchanged when it holds
// no "{0}".
std::string formatOne(std::string text, const std::string& argument);

// The form's explanatory text: heading, intro, offsite, save_first, the two
// labelled links, the --settings hint and the product banner, "\n\n" apart.
std::string settingsText(const StringTable& strings, const std::string& cdaLink,
                         const std::string& learnLink);

// A form's output without its trailing line ends, split at the first "|":
// `first` before it, `second` everything after (further "|" included); with
// no "|" the whole output is `first` and `second` is empty.
void splitAnswers(const std::string& output, std::string& first, std::string& second);

// The verdict on two answers: they differ (byte for byte), or are equal but
// empty or without "@", or are acceptable.
enum class Answers { kAccepted, kMismatch, kRejected };
Answers judgeAnswers(const std::string& first, const std::string& second);

// Shows the form.  True when an acceptable address was entered; it is then in
// `email`.  False (email unchanged) when cancelled, mismatched (a warning is
// shown), empty, without "@", at end of input, or when neither a dialog nor a
// terminal is available (an error is reported through finish).
bool showSettings(const StringTable& strings, const std::string& cdaLink,
                  const std::string& learnLink, const std::string& titleArgument,
                  std::string& email);

}  // namespace grix
