// The default mode's second half, once the archive is written: make sure an
// e-mail address is stored, upload, and hand the outcome to the desktop (the
// service's page in the browser, or the archive's folder with its path on the
// clipboard for an upload by hand).  Nothing after the archive counts as a
// failure of the run: every ending is reported as information and gives 0.
#include <sstream>
#include <string>
#include <utility>

#include "driver/default_mode_submit.h"
#include "foundation/text.h"
#include "i18n/language.h"
#include "package/zip_writer.h"
#include "service/config.h"
#include "service/email_store.h"
#include "service/upload.h"
#include "ui/desktop.h"
#include "ui/progress.h"
#include "ui/report.h"
#include "ui/settings_form.h"

namespace grix {

namespace {

// The progress window's text: the archive's name and the service host in the
// table's words.  The host goes in first, so that an archive whose name holds
// "{1}" keeps its name.
std::string uploadingText(const StringTable& strings, const std::string& zipName) {
  return replaceFirst(replaceFirst(strings.get("uploading"), "{1}", kServiceHost), "{0}", zipName);
}

int done(const Reporter& reporter, std::ostringstream& report) {
  finish(reporter, report.str(), kInfo);
  return 0;
}

// The form of the first run.  True with `email` set when an address was
// accepted; otherwise the reason is in the report.
bool askAddress(const Reporter& reporter, const StringTable& strings, const Config& config,
                const std::string& site, const std::string& zipName, std::string& email,
                std::ostringstream& report) {
  std::string cdaLink = withLang(urlFor(config, config.cdaPath), site);
  std::string learnLink = withLang(urlFor(config, config.learnPath), site);
  Result<SettingsOutcome> form =
      showSettings(reporter.dialogs, strings, cdaLink, learnLink, stemOf(zipName), "send", "");
  if (!form) {
    // Nothing could ask: say so where the user can see it.
    report << "\nNo e-mail address is stored and no window could ask for one:\n  "
           << form.error() << "\nNothing was sent.\n";
    Result<void> shown = reporter.dialogs.message(MessageKind::kError, "Quorvane", form.error());
    if (!shown) report << "  (" << shown.error() << ")\n";
    return false;
  }
  if (form->kind == SettingsOutcome::kRefused) {
    report << "\nThe address was refused (" << refusalReason(form->verdict)
           << ") - nothing was sent.\n";
    return false;
  }
  if (form->kind == SettingsOutcome::kCancelled) {
    report << "\nCancelled - nothing was sent.\n";
    return false;
  }
  email = form->email;
  return true;
}

}  // namespace

int submitArchive(const Reporter& reporter, const Result<Config>& loaded,
                  const StringTable& strings, const Archive& archive, std::ostringstream& report) {
  if (!loaded) {
    report << "\nCONFIGURATION MISSING\n  " << loaded.error() << "\n"
           << "\nThe archive is in the file manager and its path is on the\n"
              "clipboard, so it can be uploaded by hand.\n";
    revealInExplorer(archive.path);
    return done(reporter, report);
  }

  const Config& config = *loaded;
  std::string zipName = baseName(archive.path);
  std::string site = siteLanguage(config.lang);
  std::string email = loadSavedEmail();
  if (email.empty()) {
    if (!askAddress(reporter, strings, config, site, zipName, email, report)) {
      return done(reporter, report);
    }
    // Stored before the upload, so a failed upload does not ask again.
    Result<void> saved = saveEmail(email);
    if (!saved) report << "\nThe address was not stored: " << saved.error() << "\n";
  }

  // The upload is the one long wait of the run (up to curl's 150 s): a
  // progress window shows that something happens, and goes away as soon as
  // curl ends, whatever the outcome.
  Result<ProgressWindow> started =
      reporter.dialogs.progress("Quorvane", uploadingText(strings, zipName));
  ProgressWindow window = started ? std::move(started).value() : ProgressWindow{};
  Result<std::string> staged = stageArchive(config, archive.path, zipName, email, site);
  stopProgress(window);
  std::string url = staged.value_or(""), error = staged ? "" : staged.error();

  report << "language: site=" << site << "  dialog=" << strings.lang << "\n";
  if (!url.empty()) {
    report << "\nSTAGED\n  " << url << "\n\n"
           << "Opening the browser.  Choose the Design-for-Test options and\n"
              "press Analyze there - that is what starts the job.\n";
    openUrl(url);
  } else {
    report << "\nUPLOAD FAILED\n  " << error << "\n\n"
           << "The archive is in the file manager and its path is on the\n"
              "clipboard, so it can still be uploaded by hand.\n";
    revealInExplorer(archive.path);
  }
  return done(reporter, report);
}

}  // namespace grix
