// How the client copes with the nng it finds: stand-in libnng.so.1 files that
// lack one entry point each, and library files that cannot be loaded.  nng is
// loaded once per process, so every case runs client_probe in a process of its
// own with LD_LIBRARY_PATH pointing at the case's folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "peer_process.h"
#include "test_env.h"

namespace {

namespace fs = std::filesystem;
using grixtest::KicadPeer;
using grixtest::kicadFixture;
using grixtest::peersDir;
using grixtest::TempDir;

struct LibraryCase {
  const char* name;
  std::string libraryDir;
  std::vector<std::string> script;  // empty: nobody listens
  std::string output;
};

TEST(ApiLibrary, MissingEntryPointsAndUnloadableFiles) {
  TempDir dir;
  // A libnng.so.1 that is no library: the loader stops there and the client
  // falls back to libnng.so, which is a stand-in without nng_strerror here.
  dir.write("fallback/libnng.so.1", "");
  fs::copy_file(peersDir() + "/nng-no-strerror/libnng.so.1", dir.path() + "/fallback/libnng.so");
  dir.write("neither/libnng.so.1", "");
  dir.write("neither/libnng.so", "not an ELF file");

  const std::string saved =
      "get: true status=1 file=complex_hierarchy.kicad_sch "
      "document=0801221b636f6d706c65785f6869657261726368792e6b696361645f736368 error=\n"
      "save: status=5 message=no handler available for request of type "
      "kiapi.common.commands.SaveDocument\n";
  const LibraryCase cases[] = {
      {"no nng_socket_set_ms: the exchange goes on", peersDir() + "/nng-no-set-ms",
       {kicadFixture("get-open-documents.reply.bin"), kicadFixture("save-document.reply.bin")}, saved},
      {"no nng_strerror: a failed dial", peersDir() + "/nng-no-strerror", {},
       "connect failed: nng_dial failed: error\n"},
      {"no nng_strerror: a timed-out reply", peersDir() + "/nng-no-strerror", {"none"},
       "get: false recv failed\n"},
      {"no nng_dial", peersDir() + "/nng-no-dial", {kicadFixture("get-open-documents.reply.bin")},
       "connect failed: libnng.so.1 could not be loaded.\n"},
      {"libnng.so.1 unloadable, libnng.so taken", dir.path() + "/fallback", {},
       "connect failed: nng_dial failed: error\n"},
      {"neither name loadable", dir.path() + "/neither", {},
       "connect failed: libnng.so.1 could not be loaded.\n"},
  };
  for (const LibraryCase& lc : cases) {
    SCOPED_TRACE(lc.name);
    TempDir run;
    std::string url = "ipc://" + run.path() + "/nobody.sock";
    std::unique_ptr<KicadPeer> peer;
    if (!lc.script.empty()) {
      peer = std::make_unique<KicadPeer>(run.path(), lc.script);
      ASSERT_TRUE(peer->ready());
      url = peer->url();
    }
    const std::string output = grixtest::runProbe(url, "", lc.libraryDir);
    EXPECT_EQ(output, lc.output);
    if (peer && output == saved) {  // the bytes went through the stand-in unchanged
      EXPECT_EQ(peer->request(1),
                grixtest::slurp(kicadFixture("get-open-documents.request-empty-token.bin")));
      EXPECT_EQ(peer->finish(), 0);
    }
  }
}

}  // namespace
