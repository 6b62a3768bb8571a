// Child processes for the KiCad link's tests: the kicad_peer server and the
// client_probe, both built into GRIX_BUILD_DIR/peers.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

namespace grixtest {

// The folder holding the peer, the probe and the stand-in libraries.
std::string peersDir();

// A kicad_peer listening on ipc://<dir>/kicad.sock with `script` (its steps,
// as on its command line), recording the requests into `dir`.  The constructor
// returns once the peer listens (ready() then true); the destructor ends it.
class KicadPeer {
 public:
  KicadPeer(const std::string& dir, const std::vector<std::string>& script);
  ~KicadPeer();
  KicadPeer(const KicadPeer&) = delete;
  KicadPeer& operator=(const KicadPeer&) = delete;

  bool ready() const { return ready_; }
  const std::string& url() const { return url_; }
  // The bytes of the n-th request received (from 1); empty when there was none.
  std::string request(int n) const;
  // Waits until the peer has ended by itself (after its script, once the
  // client hung up); its exit status (0 when the script ran through).
  int finish();

 private:
  std::string dir_, url_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

// Runs client_probe against `url` with `token`, with LD_LIBRARY_PATH set to
// `libraryDir` when it is not empty; its standard output, or
// "(client_probe could not be started)".
std::string runProbe(const std::string& url, const std::string& token,
                     const std::string& libraryDir);

}  // namespace grixtest
