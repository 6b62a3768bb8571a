// Placeholder: replaced by the desktop hand-off.
#include "ui/desktop.h"

namespace grix {
void openUrl(const std::string&) {}
void copyToClipboard(const std::string&) {}
void revealInExplorer(const std::string&) {}
}  // namespace grix
