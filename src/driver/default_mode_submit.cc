// The default mode's second half, once the archive is written: make sure an
// e-mail address is stored, upload, and hand the outcome to the desktop (the
// service's page in the browser, or the archive's folder with its path on the
// clipboard for an upload by hand).  Nothing after the archive counts as a
// failure of the run: every ending is reported as information and gives 0.
#include <sstream>
#include <string>

#include "driver/modes.h"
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
  return formatOne(replaceFirst(strings.get("uploading"), "{1}", kServiceHost), zipName);
}

int done(std::ostringstream& report) {
  finish(report.str(), kInfo);
  return 0;
}

}  // namespace

int submitArchive(const Archive& archive, std::ostringstream& report) {
  Config config = loadConfig();
  if (!config.ok) {
    report << "\nCONFIGURATION MISSING\n  " << config.error << "\n"
           << "\nThe archive is in the file manager and its path is on the\n"
              "clipboard, so it can be uploaded by hand.\n";
    revealInExplorer(archive.path);
    return done(report);
  }

  std::string zipName = baseName(archive.path);
  StringTable strings = loadStrings(config.lang);
  std::string site = siteLanguage(config.lang);
  std::string email = loadSavedEmail();
  if (email.empty()) {
    std::string cdaLink = withLang(urlFor(config, config.cdaPath), site);
    std::string learnLink = withLang(urlFor(config, config.learnPath), site);
    if (!showSettings(strings, cdaLink, learnLink, stemOf(zipName), email)) {
      report << "\nCancelled - nothing was sent.\n";
      return done(report);
    }
    // Stored before the upload, so a failed upload does not ask again.
    saveEmail(email);
  }

  // The upload is the one long wait of the run (up to curl's 150 s): a
  // progress window shows that something happens, and goes away as soon as
  // curl ends, whatever the outcome.
  std::string error;
  ProgressWindow window = startProgress("Quorvane", uploadingText(strings, zipName));
  std::string url = stageArchive(config, archive.path, zipName, email, site, error);
  stopProgress(window);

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
  return done(report);
}

}  // namespace grix
