// Placeholder: replaced by the upload.
#include "service/upload.h"

namespace grix {
std::string stageArchive(const Config&, const std::string&, const std::string&,
                         const std::string&, const std::string&, std::string& error) {
  error = "archive could not be re-read";
  return "";
}
}  // namespace grix
