// The KiCad IPC API client.  nng is opened with dlopen when the default mode
// first needs it, never linked, so that every other mode runs on a machine
// without it; its C entry points are therefore declared here with nng's
// documented signatures instead of coming from nng.h.  Requests and replies
// are protobuf messages written and read with the hand-made wire helpers.
#include "kicad/api_client.h"

#include <dlfcn.h>

#include <cstddef>
#include <cstring>

#include "kicad/protobuf_wire.h"

namespace grix {
namespace {

// nng_socket (and nng_dialer) are structs holding one 32-bit id, passed by
// value; this struct has the same layout, so the calls below match nng's ABI.
struct NngSocket {
  uint32_t id;
};
static_assert(sizeof(NngSocket) == 4);

using ReqOpenFn = int (*)(NngSocket*);
using DialFn = int (*)(NngSocket, const char*, void* dialer, int flags);
using CloseFn = int (*)(NngSocket);
using SetMsFn = int (*)(NngSocket, const char* option, int32_t ms);
using SendFn = int (*)(NngSocket, void* data, size_t size, int flags);
using RecvFn = int (*)(NngSocket, void* bufferOut, size_t* size, int flags);
using FreeFn = void (*)(void* buffer, size_t size);
using StrerrorFn = const char* (*)(int error);

constexpr int kFlagAlloc = 1;  // NNG_FLAG_ALLOC: nng allocates the receive buffer
constexpr int32_t kTimeoutMs = 5000;
constexpr size_t kMaxReply = 16u * 1024 * 1024;
constexpr const char* kTypeUrlPrefix = "type.googleapis.com/";

// Library state: filled at most once per process, never released.
void* g_nng = nullptr;
SendFn g_send = nullptr;
RecvFn g_recv = nullptr;
FreeFn g_free = nullptr;
StrerrorFn g_strerr = nullptr;
ReqOpenFn g_reqOpen = nullptr;
DialFn g_dial = nullptr;
CloseFn g_close = nullptr;
SetMsFn g_setMs = nullptr;

template <typename Fn>
Fn lookUp(const char* name) {
  return reinterpret_cast<Fn>(dlsym(g_nng, name));
}

std::string nngText(int error, const char* fallback) {
  const char* text = g_strerr ? g_strerr(error) : nullptr;
  return text ? text : fallback;
}

// KiCad's error message goes into the report; should it ever quote the token
// back, the token is cut out first.
std::string withoutToken(std::string text, const std::string& token) {
  if (token.empty()) return text;
  static const std::string mask = "(token)";
  // The search goes on behind the mask: a token that occurs in the mask itself
  // (a short one, such as "t") must not be found again inside it.
  for (size_t at = text.find(token); at != std::string::npos;
       at = text.find(token, at + mask.size()))
    text.replace(at, token.size(), mask);
  return text;
}

}  // namespace

// The command's outcome from a reply envelope: fields 1 and 2 of the status
// message (field 2), field 2 of the reply wrapper (field 3).
void readReply(const std::string& reply, int& status, std::string& errorMessage,
               std::string& replyPayload) {
  status = -1;
  errorMessage.clear();
  replyPayload.clear();
  int field = 0, wireType = 0;
  std::string value;
  for (Reader outer = Reader::over(reply); outer.next(field, wireType, value);) {
    if (field != 2 && field != 3) continue;
    int inner = 0;
    std::string part;
    for (Reader in = Reader::over(value); in.next(inner, wireType, part);) {
      if (field == 2 && inner == 1 && !part.empty()) status = static_cast<unsigned char>(part[0]);
      if (field == 2 && inner == 2) errorMessage = part;
      if (field == 3 && inner == 2) replyPayload = part;
    }
  }
}

void readOpenDocuments(const std::string& payload, std::string& documentSpec,
                       std::string& fileName) {
  documentSpec.clear();
  fileName.clear();
  int field = 0, wireType = 0;
  std::string document;
  for (Reader docs = Reader::over(payload); docs.next(field, wireType, document);) {
    if (field != 1) continue;
    if (documentSpec.empty()) documentSpec = document;
    int inner = 0;
    std::string value;
    for (Reader in = Reader::over(document); in.next(inner, wireType, value);)
      if (inner == 4 && !value.empty() && fileName.empty()) fileName = value;
  }
}

bool loadNng() {
  static bool tried = false;
  static bool usable = false;
  if (tried) return usable;
  tried = true;
  g_nng = dlopen("libnng.so.1", RTLD_NOW);
  if (!g_nng) g_nng = dlopen("libnng.so", RTLD_NOW);
  if (!g_nng) return false;
  g_reqOpen = lookUp<ReqOpenFn>("nng_req0_open");
  g_dial = lookUp<DialFn>("nng_dial");
  g_close = lookUp<CloseFn>("nng_close");
  g_setMs = lookUp<SetMsFn>("nng_socket_set_ms");
  g_send = lookUp<SendFn>("nng_send");
  g_recv = lookUp<RecvFn>("nng_recv");
  g_free = lookUp<FreeFn>("nng_free");
  g_strerr = lookUp<StrerrorFn>("nng_strerror");
  usable = g_reqOpen && g_dial && g_send && g_recv;
  return usable;
}

bool connectKiCad(const std::string& url, uint32_t& socket, std::string& failureText) {
  if (!loadNng()) {
    failureText = "libnng.so.1 could not be loaded.";
    return false;
  }
  NngSocket s{0};
  if (g_reqOpen(&s) != 0) {
    failureText = "nng_req0_open failed.";
    return false;
  }
  socket = s.id;
  if (g_setMs) {
    g_setMs(s, "recv-timeout", kTimeoutMs);
    g_setMs(s, "send-timeout", kTimeoutMs);
  }
  int rv = g_dial(s, url.c_str(), nullptr, 0);
  if (rv != 0) {
    failureText = "nng_dial failed: " + nngText(rv, "error");
    return false;
  }
  return true;
}

void closeKiCad(uint32_t socket) {
  if (g_close) g_close(NngSocket{socket});
}

bool apiCall(uint32_t socket, const std::string& token, const std::string& typeName,
             const std::string& payload, int& status, std::string& errorMessage,
             std::string& replyPayload, std::string& transportError) {
  std::string wrapper, header, envelope;
  putBytes(wrapper, 1, kTypeUrlPrefix + typeName);
  putBytes(wrapper, 2, payload);
  putBytes(header, 1, token);
  putBytes(header, 2, "grix");
  putBytes(envelope, 1, header);
  putBytes(envelope, 2, wrapper);

  if (!g_send || !g_recv) {  // no library: connectKiCad did not succeed
    transportError = "send failed";
    return false;
  }
  const NngSocket s{socket};
  int rv = g_send(s, envelope.data(), envelope.size(), 0);
  if (rv != 0) {
    transportError = nngText(rv, "send failed");
    return false;
  }
  void* buffer = nullptr;
  size_t size = 0;
  rv = g_recv(s, &buffer, &size, kFlagAlloc);
  if (rv != 0) {
    transportError = nngText(rv, "recv failed");
    return false;
  }
  if (!buffer || size == 0 || size > kMaxReply) {
    if (buffer && g_free) g_free(buffer, size);
    transportError = "empty or implausible reply";
    return false;
  }
  const std::string reply(static_cast<const char*>(buffer), size);
  if (g_free) g_free(buffer, size);

  readReply(reply, status, errorMessage, replyPayload);
  errorMessage = withoutToken(errorMessage, token);
  return true;
}

bool getOpenDocuments(uint32_t socket, const std::string& token, int& status,
                      std::string& errorMessage, std::string& documentSpec,
                      std::string& fileName, std::string& transportError) {
  status = -1;
  errorMessage.clear();
  documentSpec.clear();
  fileName.clear();
  std::string request, reply;
  putVarint(request, 8);  // field 1, varint: the document type
  putVarint(request, 1);  // schematic
  if (!apiCall(socket, token, "kiapi.common.commands.GetOpenDocuments", request, status,
               errorMessage, reply, transportError))
    return false;
  readOpenDocuments(reply, documentSpec, fileName);
  return true;
}

SaveOutcome saveDocument(uint32_t socket, const std::string& token,
                         const std::string& documentSpec, std::ostringstream& report) {
  std::string request, errorMessage, reply, transportError;
  int status = -1;
  putBytes(request, 1, documentSpec);
  if (!apiCall(socket, token, "kiapi.common.commands.SaveDocument", request, status,
               errorMessage, reply, transportError)) {
    report << "SaveDocument: transport error - " << transportError << "\n\n";
    return SaveOutcome{-1, transportError};
  }
  report << "SaveDocument: status=" << status;
  if (status == 1) report << "  (saved)";
  if (status == 5) report << "  (AS_UNHANDLED - eeschema has no handler)";
  report << "\n";
  if (!errorMessage.empty()) report << "  " << errorMessage << "\n";
  report << "\n";
  return SaveOutcome{status, errorMessage};
}

}  // namespace grix
