// Placeholder: replaced by the dialog back-end choice.
#include "ui/dialog.h"

namespace grix {
const std::vector<std::string>& dialogCommand() {
  static const std::vector<std::string> none;
  return none;
}
std::string dialogText(const std::string& text) { return text; }
}  // namespace grix
