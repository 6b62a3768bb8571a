// The program's configuration file "grix.json" beside the executable: where
// uploads go on the service and which pages the settings form links to.
#pragma once
#include <string>

#include "foundation/product.h"

namespace grix {

struct Config {
  std::string host;       // kServiceHost once grix.json was read
  std::string stagePath;  // "stage_path"
  std::string cdaPath;    // "cda_path", may be empty
  std::string learnPath;  // "learn_path", may be empty
  std::string lang;       // "lang" override, may be empty
  bool ok = false;
  std::string error;      // why ok is false
};

// Reads and checks exeDir()/grix.json.  Never fails: the outcome is in `ok`
// and `error` ("could not locate the grix binary", "grix.json not found
// beside grix:\n  PATH", or the first failed path check naming PATH).
Config loadConfig();

// The same for a given file path (the executable's folder is not consulted).
Config loadConfigFile(const std::string& path);

// Not empty, starts with "/" but not "//", holds no "://" and no "\".
bool relativePathOk(const std::string& path);

// "https://" + config.host + path.
std::string urlFor(const Config& config, const std::string& path);

}  // namespace grix
