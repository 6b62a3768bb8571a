// Drives the desktop hand-off from a test, one call per run:
//   desktop_probe open TARGET    openUrl(TARGET)
//   desktop_probe clip TEXT      copyToClipboard(TEXT)
//   desktop_probe reveal PATH    revealInExplorer(PATH)
// and then prints "children=N": how many children of this process, running
// or defunct, are left once the call has returned.  The hand-off must leave
// none: the opener belongs to init, the clipboard tool has been reaped.
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "ui/desktop.h"

namespace {

int childrenLeft() {
  int count = 0;
  DIR* proc = opendir("/proc");
  if (!proc) return -1;
  while (dirent* e = readdir(proc)) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    std::ifstream in(std::string("/proc/") + e->d_name + "/stat");
    std::string line;
    if (!std::getline(in, line)) continue;
    // pid (comm) state ppid ...: comm may hold blanks, so read after the last ')'.
    std::istringstream rest(line.substr(line.rfind(')') + 1));
    std::string state;
    long ppid = 0;
    rest >> state >> ppid;
    if (ppid == getpid()) ++count;
  }
  closedir(proc);
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: desktop_probe open|clip|reveal ARG\n");
    return 2;
  }
  std::string what = argv[1];
  if (what == "open") {
    grix::openUrl(argv[2]);
  } else if (what == "clip") {
    grix::copyToClipboard(argv[2]);
  } else if (what == "reveal") {
    grix::revealInExplorer(argv[2]);
  } else {
    std::fprintf(stderr, "unknown call %s\n", argv[1]);
    return 2;
  }
  std::printf("children=%d\n", childrenLeft());
  return 0;
}
