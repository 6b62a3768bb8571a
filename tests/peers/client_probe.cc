// client_probe: runs the program's KiCad exchange once, as the default mode
// does, and prints what came of it.  The tests run it with LD_LIBRARY_PATH
// pointing at a stand-in libnng.so.1: the library is loaded once per process,
// so each stand-in needs a process of its own.
//
// Usage: client_probe URL TOKEN
// Output, one line each:
//   "connect failed: TEXT"                                   (exit 1), or
//   "get: true status=N file=NAME document=HEX error=TEXT" / "get: false TEXT",
//   then, when a document came back, "report:" and saveDocument's lines.
#include <cstdio>
#include <sstream>
#include <string>

#include "hex.h"
#include "kicad/api_client.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: client_probe URL TOKEN\n");
    return 2;
  }
  const std::string url = argv[1], token = argv[2];
  uint32_t socket = 0;
  std::string failure;
  if (!grix::connectKiCad(url, socket, failure)) {
    std::printf("connect failed: %s\n", failure.c_str());
    return 1;
  }
  int status = -1;
  std::string error, document, file, transport;
  if (!grix::getOpenDocuments(socket, token, status, error, document, file, transport)) {
    std::printf("get: false %s\n", transport.c_str());
  } else {
    std::printf("get: true status=%d file=%s document=%s error=%s\n", status, file.c_str(),
                grixtest::toHex(document).c_str(), error.c_str());
  }
  if (!document.empty()) {
    std::ostringstream report;
    grix::saveDocument(socket, token, document, report);
    std::printf("report:\n%s", report.str().c_str());
  }
  grix::closeKiCad(socket);
  return 0;
}
