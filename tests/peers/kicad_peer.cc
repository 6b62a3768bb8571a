// kicad_peer: a stand-in for KiCad's IPC API server, for the tests.
//
// It listens as an nng REP socket (linked against the real libnng, which the
// program itself only opens at run time) and answers each request it receives
// with the next step of the script given on its command line.  Every request
// is written to RECORD_DIR/request-N.bin (N counting from 1) before it is
// answered, so that a test can compare the exact bytes the program sent.
//
// Usage: kicad_peer [--limit SECONDS] URL RECORD_DIR STEP...
//   STEP is one of
//     PATH       reply with the bytes of that file (e.g. a captured KiCad reply)
//     hex:HEX    reply with these bytes (two hex digits each, no separators)
//     none       do not reply (the client runs into its receive timeout)
//     empty      reply with 0 bytes
//     huge       reply with a plausible envelope (status 1) padded to 16 MiB + 1
//     junk       reply with bytes that are no protobuf message at all
//
// On standard output it prints "ready" once it listens.  After the last step
// it waits until the client has hung up (any further request is recorded but
// not answered), then exits 0; it exits 3 when the time limit (default 120 s)
// runs out before the script is done, and 2 on a usage or listen error.
#include <nng/nng.h>
#include <nng/protocol/reqrep0/rep.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Step {
  bool reply = true;
  std::string bytes;
};

std::atomic<int> g_pipes{0};

void onPipe(nng_pipe, nng_pipe_ev ev, void*) {
  if (ev == NNG_PIPE_EV_ADD_POST) ++g_pipes;
  if (ev == NNG_PIPE_EV_REM_POST) --g_pipes;
}

bool fromHex(const std::string& hex, std::string& out) {
  if (hex.size() % 2 != 0) return false;
  for (size_t i = 0; i < hex.size(); i += 2) {
    char pair[3] = {hex[i], hex[i + 1], 0};
    char* end = nullptr;
    long v = std::strtol(pair, &end, 16);
    if (end != pair + 2) return false;
    out.push_back(static_cast<char>(v));
  }
  return true;
}

// A reply that would read as status 1 if its size were not checked: the
// status message first, then one length-delimited field 15 as padding.
std::string hugeReply() {
  const size_t total = 16u * 1024 * 1024 + 1;
  std::string out = "\x12\x02\x08\x01";
  const size_t pad = total - out.size() - 5;  // key 0x7A and a 4-byte length
  out.push_back('\x7a');
  for (size_t v = pad, i = 0; i < 4; ++i, v >>= 7)
    out.push_back(static_cast<char>((v & 0x7f) | (i < 3 ? 0x80 : 0)));
  out.append(pad, 'x');
  return out;
}

bool parseStep(const std::string& arg, Step& step) {
  if (arg == "none") {
    step.reply = false;
  } else if (arg == "empty") {
  } else if (arg == "huge") {
    step.bytes = hugeReply();
  } else if (arg == "junk") {
    step.bytes = "not protobuf \xff\xfe\x07";  // 'n' is field 13 with wire type 6
  } else if (arg.rfind("hex:", 0) == 0) {
    return fromHex(arg.substr(4), step.bytes);
  } else {
    std::ifstream in(arg, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    step.bytes = s.str();
  }
  return true;
}

// Receives one request within `limit`; false when the time ran out.
bool receive(nng_socket sock, Clock::time_point limit, std::string& request) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limit - Clock::now()).count();
  if (left <= 0) return false;
  nng_socket_set_ms(sock, NNG_OPT_RECVTIMEO, static_cast<nng_duration>(left));
  void* buf = nullptr;
  size_t size = 0;
  if (nng_recv(sock, &buf, &size, NNG_FLAG_ALLOC) != 0) return false;
  request.assign(static_cast<const char*>(buf), size);
  nng_free(buf, size);
  return true;
}

void record(const std::string& dir, int n, const std::string& bytes) {
  std::ofstream(dir + "/request-" + std::to_string(n) + ".bin", std::ios::binary) << bytes;
}

}  // namespace

int main(int argc, char** argv) {
  int arg = 1;
  long limitSeconds = 120;
  if (arg + 1 < argc && std::strcmp(argv[arg], "--limit") == 0) {
    limitSeconds = std::atol(argv[arg + 1]);
    arg += 2;
  }
  if (argc - arg < 3) {
    std::fprintf(stderr, "usage: kicad_peer [--limit SECONDS] URL RECORD_DIR STEP...\n");
    return 2;
  }
  const std::string url = argv[arg];
  const std::string dir = argv[arg + 1];
  std::vector<Step> script;
  for (int i = arg + 2; i < argc; ++i) {
    Step step;
    if (!parseStep(argv[i], step)) {
      std::fprintf(stderr, "kicad_peer: bad step '%s'\n", argv[i]);
      return 2;
    }
    script.push_back(std::move(step));
  }

  nng_socket sock;
  int rv = nng_rep0_open(&sock);
  if (rv == 0) rv = nng_pipe_notify(sock, NNG_PIPE_EV_ADD_POST, onPipe, nullptr);
  if (rv == 0) rv = nng_pipe_notify(sock, NNG_PIPE_EV_REM_POST, onPipe, nullptr);
  if (rv == 0) rv = nng_listen(sock, url.c_str(), nullptr, 0);
  if (rv != 0) {
    std::fprintf(stderr, "kicad_peer: cannot listen on %s: %s\n", url.c_str(), nng_strerror(rv));
    return 2;
  }
  std::printf("ready\n");
  std::fflush(stdout);

  const auto limit = Clock::now() + std::chrono::seconds(limitSeconds);
  int n = 0;
  std::string request;
  for (const Step& step : script) {
    if (!receive(sock, limit, request)) {
      std::fprintf(stderr, "kicad_peer: time limit reached after %d request(s)\n", n);
      return 3;
    }
    record(dir, ++n, request);
    if (step.reply) nng_send(sock, const_cast<char*>(step.bytes.data()), step.bytes.size(), 0);
  }
  // Closing at once could drop the last reply before it left: wait for the
  // client to hang up, in short slices so that a late request is recorded.
  while (g_pipes.load() > 0 && Clock::now() < limit) {
    if (receive(sock, std::min(limit, Clock::now() + std::chrono::milliseconds(100)), request))
      record(dir, ++n, request);
  }
  nng_close(sock);
  return 0;
}
