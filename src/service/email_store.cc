// Placeholder: replaced by the e-mail store.
#include "service/email_store.h"

namespace grix {
std::string settingsPath() { return ""; }
std::string loadSavedEmail() { return ""; }
void saveEmail(const std::string&) {}
}  // namespace grix
