// The program's configuration file "grix.json" beside the executable: where
// uploads go on the service and which pages the settings form links to.
#pragma once
#include <string>

#include "foundation/product.h"
#include "foundation/result.h"

namespace grix {

struct Config {
  std::string host;       // kServiceHost
  std::string stagePath;  // "stage_path"
  std::string cdaPath;    // "cda_path", may be empty
  std::string learnPath;  // "learn_path", may be empty
  std::string lang;       // "lang" override, may be empty
};

// Reads and checks exeDir()/grix.json.  Fails with "could not locate the grix
// binary", "grix.json not found beside grix:\n  PATH" (missing or
// unreadable), or the first failed path check naming PATH.  A value that is
// not a JSON string counts as absent.
Result<Config> loadConfig();

// The same for a given file path (the executable's folder is not consulted).
Result<Config> loadConfigFile(const std::string& path);

// Not empty, starts with "/" but not "//", holds no "://" and no "\".
bool relativePathOk(const std::string& path);

// "https://" + config.host + path.
std::string urlFor(const Config& config, const std::string& path);

}  // namespace grix
