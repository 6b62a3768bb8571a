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

Config loadConfigFile(const std::string& path) {
  Config config;
  std::string text;
  if (!readFile(path, text)) {
    config.error = "grix.json not found beside grix:\n  " + path;
    return config;
  }
  config.host = kServiceHost;
  config.stagePath = jsonValueOf(text, "stage_path");
  config.cdaPath = jsonValueOf(text, "cda_path");
  config.learnPath = jsonValueOf(text, "learn_path");
  config.lang = jsonValueOf(text, "lang");

  if (!relativePathOk(config.stagePath)) {
    config.error = "grix.json needs a relative \"stage_path\" such as \"/stage\":\n  " + path;
  } else if (!config.cdaPath.empty() && !relativePathOk(config.cdaPath)) {
    config.error = "grix.json \"cda_path\" must be a relative path:\n  " + path;
  } else if (!config.learnPath.empty() && !relativePathOk(config.learnPath)) {
    config.error = "grix.json \"learn_path\" must be a relative path:\n  " + path;
  } else {
    config.ok = true;
  }
  return config;
}

Config loadConfig() {
  std::string dir = exeDir();
  if (dir.empty()) {
    Config config;
    config.error = "could not locate the grix binary";
    return config;
  }
  return loadConfigFile(dir + "/grix.json");
}

}  // namespace grix
