// Placeholder: replaced by the configuration loader.
#include "service/config.h"

namespace grix {
Config loadConfig() { return Config{}; }
Config loadConfigFile(const std::string&) { return Config{}; }
bool relativePathOk(const std::string&) { return false; }
std::string urlFor(const Config& config, const std::string& path) {
  return "https://" + config.host + path;
}
}  // namespace grix
