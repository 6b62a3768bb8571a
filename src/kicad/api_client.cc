// Placeholder: replaced by the API client.
#include "kicad/api_client.h"

namespace grix {
bool loadNng() { return false; }
bool connectKiCad(const std::string&, uint32_t&, std::string& failureText) {
  failureText = "libnng.so.1 could not be loaded.";
  return false;
}
void closeKiCad(uint32_t) {}
bool apiCall(uint32_t, const std::string&, const std::string&, const std::string&, int&,
             std::string&, std::string&, std::string& transportError) {
  transportError = "send failed";
  return false;
}
bool getOpenDocuments(uint32_t, const std::string&, int&, std::string&, std::string&,
                      std::string&, std::string& transportError) {
  transportError = "send failed";
  return false;
}
void saveDocument(uint32_t, const std::string&, const std::string&, std::ostringstream&) {}
}  // namespace grix
