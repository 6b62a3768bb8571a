// The configuration file grix.json.  Only string values are read, by key
// search, and only the URL paths are checked: each must stay on the service
// host, so that no setting can send the upload or the links elsewhere.  The
// error texts name the file but never the bad value.
#include "service/config.h"

#include "foundation/files.h"
#include "foundation/places.h"
#include "foundation/json_read.h"

namespace grix {

bool relativePathOk(const std::string& path) {
  if (path.empty() || path[0] != '/') return false;
  if (path.size() > 1 && path[1] == '/') return false;
  return path.find("://") == std::string::npos && path.find('\\') == std::string::npos;
}

std::string urlFor(const Config& config, const std::string& path) {
  return "https://" + config.host + path;
}

Result<Config> loadConfigFile(const std::string& path) {
  Result<std::string> text = readFile(path);
  if (!text) return Error{"grix.json not found beside grix:\n  " + path};
  Config config;
  config.host = kServiceHost;
  config.stagePath = jsonValueOf(*text, "stage_path");
  config.cdaPath = jsonValueOf(*text, "cda_path");
  config.learnPath = jsonValueOf(*text, "learn_path");
  config.lang = jsonValueOf(*text, "lang");

  if (!relativePathOk(config.stagePath)) {
    return Error{"grix.json needs a relative \"stage_path\" such as \"/stage\":\n  " + path};
  }
  if (!config.cdaPath.empty() && !relativePathOk(config.cdaPath)) {
    return Error{"grix.json \"cda_path\" must be a relative path:\n  " + path};
  }
  if (!config.learnPath.empty() && !relativePathOk(config.learnPath)) {
    return Error{"grix.json \"learn_path\" must be a relative path:\n  " + path};
  }
  return config;
}

Result<Config> loadConfig() {
  std::string dir = exeDir();
  if (dir.empty()) return Error{"could not locate the grix binary"};
  return loadConfigFile(dir + "/grix.json");
}

}  // namespace grix
