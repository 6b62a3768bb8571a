// Placeholder: replaced by the child-process runner.
#include "foundation/subprocess.h"

#include <cstdlib>
#include <string>

namespace grix {

int runCapture(const std::vector<std::string>&, const std::string&, std::string& output, bool) {
  output.clear();
  return 127;
}
int runFeed(const std::vector<std::string>&, const std::string&) { return 127; }
pid_t startBackground(const std::vector<std::string>&) { return -1; }
void stopBackground(pid_t) {}
void launchDetached(const std::vector<std::string>&) {}
bool haveProg(const char* name) {
  std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

}  // namespace grix
