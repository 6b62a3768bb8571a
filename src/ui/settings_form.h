// The settings form: asks for the e-mail address twice, in a dialog or in the
// terminal, and accepts it when both answers match, are not empty and hold "@".
#pragma once
#include <string>

#include "i18n/string_table_linux.h"

namespace grix {

// `text` with its first "{0}" replaced by `argument`.
std::string formatOne(std::string text, const std::string& argument);

// The form's explanatory text: heading, intro, offsite, save_first, the two
// labelled links, the --settings hint and the product banner, "\n\n" apart.
std::string settingsText(const StringTable& strings, const std::string& cdaLink,
                         const std::string& learnLink);

// Shows the form.  True when an acceptable address was entered; it is then in
// `email`.  False (email unchanged) when cancelled, mismatched (a warning is
// shown), empty, without "@", at end of input, or when neither a dialog nor a
// terminal is available (an error is reported through finish).
bool showSettings(const StringTable& strings, const std::string& cdaLink,
                  const std::string& learnLink, const std::string& titleArgument,
                  std::string& email);

}  // namespace grix
