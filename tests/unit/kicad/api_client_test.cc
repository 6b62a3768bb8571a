// The API client against a real nng REP peer (tests/peers/kicad_peer), through
// the system's libnng loaded the way the program loads it: the requests are
// compared byte for byte, the replies are KiCad 9's captured ones or built
// here.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include "hex.h"
#include "kicad/api_client.h"
#include "peer_process.h"
#include "test_env.h"

namespace {

using grixtest::KicadPeer;
using grixtest::kicadFixture;
using grixtest::TempDir;

// A distinctive token: it must appear in the request header and nowhere else.
const std::string kToken = "7d3e1c9a-token-5b2f-4e60-a8d1-c0ffee42beef";

// Bytes from hex digits; blanks are ignored, 'quoted' runs are taken as text.
std::string bytes(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ' ') continue;
    // A quoted run is copied whole, blanks included. Setting i to the closing quote lets the
    // loop's own ++i step past it. A run needs its closing quote and cannot hold a quote itself.
    if (text[i] == '\'') {
      size_t close = text.find('\'', i + 1);
      out += text.substr(i + 1, close - i - 1);
      i = close;
      continue;
    }
    // Digits are read in pairs: "1b" gives the byte 27, and the extra ++i skips the second digit.
    // A small value needs its leading zero, as in "08".
    out.push_back(static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16)));
    ++i;
  }
  return out;
}

// A kicad_peer step that replies with bytes(text).
std::string hexStep(const std::string& text) { return "hex:" + grixtest::toHex(bytes(text)); }

// The document specifier KiCad 9 sent for complex_hierarchy.kicad_sch.
const std::string kDocument = bytes("08 01 22 1b 'complex_hierarchy.kicad_sch'");

// Ties one client socket to a scope: the constructor dials, and the destructor closes the socket
// only if the dial worked.
struct Connection {
  grix::Result<uint32_t> socket;
  explicit Connection(const std::string& url) : socket(grix::connectKiCad(url)) {}
  ~Connection() {
    if (socket) grix::closeKiCad(*socket);
  }
  // Dereferences the result unchecked, so a test must first assert that socket holds a value,
  // directly or through PeerLink::ready().
  uint32_t id() const { return *socket; }
};

// Quick retries for the tests; the delays themselves are checked once.
const std::vector<int> kQuick = {1, 1, 1};

// The client's answer as plain fields. The start value -99 stays only when the exchange itself
// failed, so it differs from -1, which the client reports for a reply that came without a status.
struct OpenDocuments {
  bool ok = false;
  int status = -99;
  std::string error, document, file, transport, projectName, projectPath;
  std::vector<int> retried;
};

OpenDocuments askOpenDocuments(const Connection& c, const std::string& token,
                               const std::vector<int>& delays = kQuick) {
  OpenDocuments r;
  grix::Result<grix::OpenDocuments> got = grix::getOpenDocuments(c.id(), token, delays);
  r.ok = got.has_value();
  if (!got) {
    r.transport = got.error();
    return r;
  }
  r.status = got->status;
  r.error = got->errorMessage;
  r.document = got->document.specifier;
  r.file = got->document.fileName;
  r.projectName = got->document.projectName;
  r.projectPath = got->document.projectPath;
  r.retried = got->retried;
  return r;
}

// A peer in a folder of its own that plays `steps`, and one connection to it.
struct PeerLink {
  // The order of these members matters: the peer needs the folder, and the connection needs
  // peer.url(). They are torn down in reverse, so the socket closes before the peer and its folder
  // go.
  TempDir dir;
  KicadPeer peer;
  Connection c;
  explicit PeerLink(const std::vector<std::string>& steps) : peer(dir.path(), steps), c(peer.url()) {}
  ::testing::AssertionResult ready() const {
    // The peer is asked first, because one that never started would otherwise show up only as a
    // failed dial.
    if (!peer.ready()) return ::testing::AssertionFailure() << "the peer did not start";
    if (!c.socket) return ::testing::AssertionFailure() << c.socket.error();
    return ::testing::AssertionSuccess();
  }
};

TEST(ApiRequest, GetOpenDocumentsWithEmptyTokenIsTheCapturedRequest) {
  PeerLink link({kicadFixture("get-open-documents.reply.bin")});
  ASSERT_TRUE(link.ready());
  askOpenDocuments(link.c, "");
  EXPECT_EQ(link.peer.request(1), grixtest::slurp(kicadFixture("get-open-documents.request-empty-token.bin")));
}

TEST(ApiRequest, TokenGoesIntoTheHeaderAndTheDocumentBackToSaveDocument) {
  TempDir dir;
  KicadPeer peer(dir.path(), {kicadFixture("get-open-documents.reply.bin"),
                              kicadFixture("save-document.reply.bin")});
  ASSERT_TRUE(peer.ready());
  {
    Connection c(peer.url());
    ASSERT_TRUE(c.socket) << c.socket.error();
    OpenDocuments docs = askOpenDocuments(c, kToken);
    ASSERT_TRUE(docs.ok) << docs.transport;
    // The specifier must go back exactly as it was read. Status 5 is the captured refusal and does
    // no harm here, since the test is about the request.
    grix::SaveOutcome save = grix::saveDocument(c.id(), kToken, docs.document);
    EXPECT_EQ(save.status, 5);
  }
  EXPECT_EQ(peer.finish(), 0);  // it saw the client hang up after two requests
  EXPECT_EQ(peer.request(3), "");

  // The second byte of each field is its length in hex. The token has 42 characters (2a); its two
  // lead bytes and the six bytes for 'grix' bring the header to 50 (32).
  const std::string header = bytes("0a 32 0a 2a '" + kToken + "' 12 04 'grix'");
  EXPECT_EQ(peer.request(1),
            header + bytes("12 40 0a 3a 'type.googleapis.com/kiapi.common.commands.GetOpenDocuments'"
                           " 12 02 08 01"));
  // The lengths add up from the inside: the specifier has 31 bytes (1f), with its lead bytes 33
  // (21), the type name has 54 (36), and 2 + 54 + 2 + 33 gives the outer 91 (5b).
  EXPECT_EQ(peer.request(2),
            header + bytes("12 5b 0a 36 'type.googleapis.com/kiapi.common.commands.SaveDocument'"
                           " 12 21 0a 1f") + kDocument);
}

// The step is a file path, a hex: step or a peer keyword. Status -1 means that the reply held
// none. The project fields default to empty, so rows without a project leave them out.
struct ReplyCase {
  const char* name;
  std::string step;
  int status;
  std::string error, document, file;
  std::string projectName = "", projectPath = "";
};

TEST(ApiReply, GetOpenDocumentsReadsStatusMessageAndDocuments) {
  // Status 257 arrives as the varint 81 02, 1 + 2 * 128, and its low byte is 1. Two status
  // messages merge field by field: 5 with 'A', then 1 alone, gives 1 with 'A'. The byte 0b ends
  // the walk, so the 6 before it stands and the 1 after it is not seen. The specifier is the raw
  // bytes of the first document that is not empty, while file name and project may come from a
  // later one.
  const ReplyCase cases[] = {
      {"captured open schematic", kicadFixture("get-open-documents.reply.bin"), 1, "", kDocument,
       "complex_hierarchy.kicad_sch"},
      {"KiCad 10's captured open schematic",
       grixtest::fixturesDir() + "/kicad10/get-open-documents.reply.bin", 1, "", kDocument,
       "complex_hierarchy.kicad_sch"},
      {"captured token mismatch", kicadFixture("token-mismatch.reply.bin"), 6,
       "the provided kicad_token did not match this KiCad instance's token", "", ""},
      {"captured no handler", kicadFixture("get-open-documents-pcb-unhandled.reply.bin"), 5,
       "no handler available for request of type kiapi.common.commands.GetOpenDocuments", "",
       ""},
      {"first document kept, file name from the second",
       hexStep("12 02 08 01 1a 11 12 0f 0a 02 08 02 0a 09 08 01 22 05 'b.sch'"), 1, "",
       bytes("08 02"), "b.sch"},
      {"empty document not kept",
       hexStep("1a 0f 12 0d 0a 00 0a 09 22 05 'x.sch' 08 03"), -1, "",
       bytes("22 05 'x.sch' 08 03"), "x.sch"},
      {"status 257 reads as its low byte", hexStep("12 03 08 81 02"), 1, "", "", ""},
      {"later status fields win", hexStep("12 05 08 05 12 01 'A' 12 02 08 01"), 1, "A", "", ""},
      {"no status message", hexStep("0a 02 0a 00 1a 0d 12 0b 0a 09 08 01 22 05 'c.sch'"), -1, "",
       bytes("08 01 22 05 'c.sch'"), "c.sch"},
      {"damage ends the walk", hexStep("12 02 08 06 0b 12 02 08 01"), 6, "", "", ""},
      {"not protobuf at all", "junk", -1, "", "", ""},
      {"the document's project: name and folder",
       hexStep("12 02 08 01 1a 26 12 24 0a 22 08 01 22 0d 'amp.kicad_sch' 2a 0f 0a 03 'amp' 12 08 "
               "'/p/amp/x'"),
       1, "", bytes("08 01 22 0d 'amp.kicad_sch' 2a 0f 0a 03 'amp' 12 08 '/p/amp/x'"),
       "amp.kicad_sch", "amp", "/p/amp/x"},
      {"a project with a name and no folder names none",
       hexStep("12 02 08 01 1a 1c 12 1a 0a 18 08 01 22 0d 'amp.kicad_sch' 2a 05 0a 03 'amp'"), 1,
       "", bytes("08 01 22 0d 'amp.kicad_sch' 2a 05 0a 03 'amp'"), "amp.kicad_sch"},
      {"the first document with a project folder gives name and folder",
       hexStep("12 02 08 01 1a 15 12 13 0a 06 2a 04 0a 02 'nn' 0a 09 2a 07 0a 01 'a' 12 02 '/q'"), 1,
       "", bytes("2a 04 0a 02 'nn'"), "", "a", "/q"},
      {"token quoted back is cut out", hexStep("12 38 08 06 12 34 'bad token " + kToken + "'"), 6,
       "bad token (token)", "", ""},
  };
  for (const ReplyCase& rc : cases) {
    SCOPED_TRACE(rc.name);
    PeerLink link({rc.step});
    ASSERT_TRUE(link.ready());
    OpenDocuments r = askOpenDocuments(link.c, kToken);
    // Even the junk reply is ok here: bytes arrived, so the exchange worked, and the damage shows
    // only as status -1.
    EXPECT_TRUE(r.ok) << r.transport;
    EXPECT_EQ(r.status, rc.status);
    EXPECT_EQ(r.error, rc.error);
    EXPECT_EQ(r.document, rc.document);
    EXPECT_EQ(r.file, rc.file);
    EXPECT_EQ(r.projectName, rc.projectName);
    EXPECT_EQ(r.projectPath, rc.projectPath);
  }
}

TEST(ApiReply, ATokenThatOccursInItsOwnMaskIsCutOutOnce) {
  // A one-letter token is found in "(token)" itself: the cut must not loop.
  PeerLink link({kicadFixture("token-mismatch.reply.bin")});
  ASSERT_TRUE(link.ready());
  OpenDocuments r = askOpenDocuments(link.c, "t");
  ASSERT_TRUE(r.ok) << r.transport;
  // The peer's text holds seven t's. Each becomes one mask, and the t inside an inserted mask is
  // left alone.
  EXPECT_EQ(r.error,
            "(token)he provided kicad_(token)oken did no(token) ma(token)ch (token)his KiCad "
            "ins(token)ance's (token)oken");
}

TEST(ApiTransport, RepliesThatAreNoRepliesFail) {
  // Unlike junk, these two replies count as transport failures, so there is an error text and no
  // status to read.
  const std::pair<std::string, std::string> cases[] = {
      {"empty", "empty or implausible reply"},
      {"huge", "empty or implausible reply"},
  };
  for (const auto& [step, text] : cases) {
    SCOPED_TRACE(step);
    PeerLink link({step});
    ASSERT_TRUE(link.ready());
    OpenDocuments r = askOpenDocuments(link.c, kToken);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.transport, text);
  }
}


// A socket file that nobody listens on any more, as a crashed KiCad leaves it.
std::string staleSocket(const std::string& path) {
  // bind() creates the socket file and close() leaves it in place. Since listen() is never called,
  // a later dial finds a file with nobody behind it.
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // copy() writes no terminator. The zeroed struct supplies it, which is why the last byte is left
  // out of the size.
  path.copy(addr.sun_path, sizeof addr.sun_path - 1);
  bool made = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return made ? "ipc://" + path : "";
}

TEST(ApiTransport, DialFailuresCarryNngsText) {
  TempDir dir;
  const std::string stale = staleSocket(dir.path() + "/stale.sock");
  ASSERT_NE(stale, "");
  // A dead socket file and a path with no file at all give the same text, so a caller cannot tell
  // the two apart by it.
  const std::pair<std::string, std::string> cases[] = {
      {stale, "nng_dial failed: Connection refused"},
      {"ipc://" + dir.path() + "/nobody.sock", "nng_dial failed: Connection refused"},
  };
  for (const auto& [url, text] : cases) {
    SCOPED_TRACE(url);
    Connection c(url);
    ASSERT_FALSE(c.socket);
    EXPECT_EQ(c.socket.error(), text);
  }
}

TEST(ApiTransport, SilentPeerEndsInTheReceiveTimeout) {
  PeerLink link({"none"});
  ASSERT_TRUE(link.ready());
  // Taken after ready(), so that the peer's start-up does not count towards the wait.
  const auto start = std::chrono::steady_clock::now();
  OpenDocuments r = askOpenDocuments(link.c, kToken);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.transport, "Timed out");
  // The limit is 5 s, not nng's default of waiting for ever nor anything short.
  EXPECT_GE(waited, std::chrono::milliseconds(4900));
}

TEST(ApiSave, TheOutcomeCarriesKiCadsStatusAndTextAndNeverTheToken) {
  const std::string noHandler =
      "no handler available for request of type kiapi.common.commands.SaveDocument";
  struct Case {
    std::string step;
    int status;
    std::string message;
    bool saved;
  };
  // A save has no separate transport flag: a failed exchange and a reply without a status both
  // give -1, and the message tells which it was. Of these rows only the one with status 1 counts
  // as saved.
  const Case cases[] = {
      {kicadFixture("save-document.reply.bin"), 5, noHandler, false},
      {hexStep("12 02 08 05"), 5, "", false},
      {hexStep("12 02 08 01"), 1, "", true},
      {hexStep("12 05 08 02 12 01 'E'"), 2, "E", false},
      // No status at all is no answer to go by: it counts with the transport failures.
      {"junk", -1, "reply carried no status", false},
      {hexStep("12 40 08 06 12 3c 'token " + kToken + " was refused'"), 6,
       "token (token) was refused", false},
      {"empty", -1, "empty or implausible reply", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    PeerLink link({c.step});
    ASSERT_TRUE(link.ready());
    grix::SaveOutcome save = grix::saveDocument(link.c.id(), kToken, kDocument);
    EXPECT_EQ(save.status, c.status);
    EXPECT_EQ(save.message, c.message);
    EXPECT_EQ(save.saved(), c.saved);
  }
}

// KiCad answers AS_NOT_READY (4) or AS_BUSY (7) while it loads or edits; the
// client asks again, and only for those two.
TEST(ApiRetry, NotReadyAndBusyAreAskedAgainUntilTheDelaysRunOut) {
  const std::string ok = kicadFixture("get-open-documents.reply.bin");
  const std::string busy = hexStep("12 02 08 07");
  const std::string notReady = hexStep("12 02 08 04");
  struct Case {
    const char* name;
    std::vector<std::string> steps;
    int status;
    std::vector<int> retried;
    std::string file;
  };
  // The retried list holds the status that caused each repeat, in order. kQuick has three delays,
  // so at most four requests go out: four busy answers give {7, 7, 7}, and the fourth is returned
  // as a normal result with ok still true.
  const Case cases[] = {
      {"busy twice, then the answer", {busy, busy, ok}, 1, {7, 7}, "complex_hierarchy.kicad_sch"},
      {"not ready, busy, then the answer", {notReady, busy, ok}, 1, {4, 7},
       "complex_hierarchy.kicad_sch"},
      {"always busy: the last answer stands", {busy, busy, busy, busy}, 7, {7, 7, 7}, ""},
      {"a refusal is not asked again", {kicadFixture("token-mismatch.reply.bin")}, 6, {}, ""},
      {"no handler is not asked again",
       {kicadFixture("get-open-documents-pcb-unhandled.reply.bin")}, 5, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    KicadPeer peer(dir.path(), c.steps);
    ASSERT_TRUE(peer.ready());
    {
      // The connection lives in a block of its own so that it is closed before finish() is called
      // on the peer.
      Connection conn(peer.url());
      ASSERT_TRUE(conn.socket) << conn.socket.error();
      OpenDocuments r = askOpenDocuments(conn, kToken);
      ASSERT_TRUE(r.ok) << r.transport;
      EXPECT_EQ(r.status, c.status);
      EXPECT_EQ(r.retried, c.retried);
      EXPECT_EQ(r.file, c.file);
    }
    EXPECT_EQ(peer.finish(), 0);  // every step was asked for, and no more
    const std::string first = peer.request(1);
    // A repeat must send the same bytes as the first request. With a single step this loop does
    // not run, and the check after it shows that no second request came.
    for (size_t n = 2; n <= c.steps.size(); ++n) EXPECT_EQ(peer.request(n), first);
    EXPECT_EQ(peer.request(c.steps.size() + 1), "");
  }
}

TEST(ApiRetry, EachRetryWaitsItsDelay) {
  const std::string busy = hexStep("12 02 08 07");
  PeerLink link({busy, busy, busy});
  ASSERT_TRUE(link.ready());
  const auto start = std::chrono::steady_clock::now();
  // Three busy answers use up both delays, so the waits come to at least 100 + 200 = 300 ms. Only
  // a lower bound is checked, since a loaded machine may take longer.
  OpenDocuments r = askOpenDocuments(link.c, kToken, {100, 200});
  const auto waited = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(r.ok) << r.transport;
  EXPECT_EQ(r.retried, (std::vector<int>{7, 7}));
  EXPECT_GE(waited, std::chrono::milliseconds(300));
}

TEST(ApiRetry, ATransportFailureWhileAskingAgainIsTheOutcome) {
  // The busy answer that came first is dropped: once a repeat fails in transport, that failure is
  // all the caller gets.
  PeerLink link({hexStep("12 02 08 07"), "empty"});
  ASSERT_TRUE(link.ready());
  OpenDocuments r = askOpenDocuments(link.c, kToken);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.transport, "empty or implausible reply");
}

}  // namespace
