// client_probe: runs the program's KiCad exchange once, as the default mode
// does, and prints what came of it.  The tests run it with LD_LIBRARY_PATH
// pointing at a stand-in libnng.so.1: the library is loaded once per process,
// so each stand-in needs a process of its own.
//
// Usage: client_probe URL TOKEN
// Output, one line each:
//   "connect failed: TEXT"                                   (exit 1), or
//   "get: true status=N file=NAME document=HEX error=TEXT" / "get: false TEXT",
//   then, when a document came back, "save: status=N message=TEXT".
#include <cstdio>
#include <string>

#include "hex.h"
#include "kicad/api_client.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: client_probe URL TOKEN\n");
    return 2;
  }
  const std::string url = argv[1], token = argv[2];
  grix::Result<uint32_t> socket = grix::connectKiCad(url);
  if (!socket) {
    std::printf("connect failed: %s\n", socket.error().c_str());
    return 1;
  }
  grix::Result<grix::OpenDocuments> open = grix::getOpenDocuments(*socket, token);
  std::string document;
  if (!open) {
    std::printf("get: false %s\n", open.error().c_str());
  } else {
    document = open->document.specifier;
    std::printf("get: true status=%d file=%s document=%s error=%s\n", open->status,
                open->document.fileName.c_str(), grixtest::toHex(document).c_str(),
                open->errorMessage.c_str());
  }
  if (!document.empty()) {
    grix::SaveOutcome save = grix::saveDocument(*socket, token, document);
    std::printf("save: status=%d message=%s\n", save.status, save.message.c_str());
  }
  grix::closeKiCad(*socket);
  return 0;
}
