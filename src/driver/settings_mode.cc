// --settings: the form that enters or changes the stored e-mail address.  A
// missing or broken grix.json is no reason to refuse: the form then opens
// with empty links, in the language of the environment.  The outcome goes to
// the log only.
#include <string>

#include "driver/modes.h"
#include "foundation/log.h"
#include "i18n/language.h"
#include "service/config.h"
#include "service/email_store.h"
#include "ui/settings_form.h"

namespace grix {

int settingsMode() {
  Result<Config> config = loadConfig();
  StringTable strings = loadStrings(config ? config->lang : "");
  std::string email = loadSavedEmail();
  std::string cdaLink, learnLink;
  if (config) {
    std::string site = siteLanguage(config->lang);
    cdaLink = withLang(urlFor(*config, config->cdaPath), site);
    learnLink = withLang(urlFor(*config, config->learnPath), site);
  }
  if (!showSettings(strings, cdaLink, learnLink, "settings", email)) {
    logLine("SETTINGS cancelled");
    return 1;
  }
  if (Result<void> saved = saveEmail(email); !saved) {
    logLine("SETTINGS NOT SAVED: " + saved.error());
    return 1;
  }
  logLine("SETTINGS saved: " + email + "  (language " + strings.lang + ")");
  return 0;
}

}  // namespace grix
