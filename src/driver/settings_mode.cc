// --settings: the form that enters or changes the stored e-mail address.  A
// missing or broken grix.json is no reason to refuse: the form then opens
// with empty links, in the language of the environment.  Its button says
// "Save", since this mode sends nothing.  The outcome goes to the log; a
// refused address is logged with its reason, "cancelled" only when the user
// cancelled, and a person at a terminal reads the address that was stored.
#include <string>

#include "driver/settings_mode.h"
#include "foundation/log.h"
#include "i18n/language.h"
#include "service/config.h"
#include "service/email_store.h"
#include "ui/report.h"
#include "ui/settings_form.h"

namespace grix {

int settingsMode(Dialogs& dialogs) {
  Result<Config> config = loadConfig();
  StringTable strings = loadStrings(config ? config->lang : "");
  std::string email = loadSavedEmail();
  std::string cdaLink, learnLink;
  if (config) {
    std::string site = siteLanguage(config->lang);
    cdaLink = withLang(urlFor(*config, config->cdaPath), site);
    learnLink = withLang(urlFor(*config, config->learnPath), site);
  }
  Result<SettingsOutcome> form =
      showSettings(dialogs, strings, cdaLink, learnLink, "settings", "save", email);
  if (!form) {
    finish(Reporter{dialogs, false}, form.error(), kError);
    logLine("SETTINGS not asked: no window and no terminal");
    return 1;
  }
  switch (form->kind) {
    case SettingsOutcome::kCancelled:
      logLine("SETTINGS cancelled");
      return 1;
    case SettingsOutcome::kRefused:
      logLine("SETTINGS refused: " + refusalReason(form->verdict));
      return 1;
    case SettingsOutcome::kAccepted:
      break;
  }
  if (Result<void> saved = saveEmail(form->email); !saved) {
    logLine("SETTINGS NOT SAVED: " + saved.error());
    finish(Reporter{dialogs, false}, "The address was not stored: " + saved.error(), kError);
    return 1;
  }
  logLine("SETTINGS saved: " + form->email + "  (language " + strings.lang + ")");
  dialogs.note(strings.format("email_saved", form->email));
  return 0;
}

}  // namespace grix
