// The KiCad IPC API client.  nng is opened with dlopen when the default mode
// first needs it, never linked, so that every other mode runs on a machine
// without it; its C entry points are therefore declared here with nng's
// documented signatures instead of coming from nng.h.  Requests and replies
// are protobuf messages written and read with the hand-made wire helpers.
#include "kicad/api_client.h"

#include <dlfcn.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <thread>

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
ApiReply readReply(const std::string& reply) {
  ApiReply out;
  int field = 0, wireType = 0;
  std::string value;
  for (Reader outer = Reader::over(reply); outer.next(field, wireType, value);) {
    if (field != 2 && field != 3) continue;
    int inner = 0;
    std::string part;
    for (Reader in = Reader::over(value); in.next(inner, wireType, part);) {
      if (field == 2 && inner == 1 && !part.empty()) out.status = static_cast<unsigned char>(part[0]);
      if (field == 2 && inner == 2) out.errorMessage = part;
      if (field == 3 && inner == 2) out.payload = part;
    }
  }
  return out;
}

namespace {

// A ProjectSpecifier: name (field 1) and folder (field 2).
void readProject(const std::string& project, std::string& name, std::string& path) {
  int field = 0, wireType = 0;
  std::string value;
  name.clear();
  path.clear();
  for (Reader in = Reader::over(project); in.next(field, wireType, value);) {
    if (field == 1) name = value;
    if (field == 2) path = value;
  }
}

}  // namespace

OpenDocument readOpenDocuments(const std::string& payload) {
  OpenDocument out;
  int field = 0, wireType = 0;
  std::string document;
  for (Reader docs = Reader::over(payload); docs.next(field, wireType, document);) {
    if (field != 1) continue;
    if (out.specifier.empty()) out.specifier = document;
    int inner = 0;
    std::string value;
    for (Reader in = Reader::over(document); in.next(inner, wireType, value);) {
      if (inner == 4 && !value.empty() && out.fileName.empty()) out.fileName = value;
      if (inner == 5 && out.projectPath.empty()) readProject(value, out.projectName, out.projectPath);
    }
  }
  if (out.projectPath.empty()) out.projectName.clear();  // a name without a folder locates nothing
  return out;
}

const char* statusName(int status) {
  switch (status) {
    case 0: return "AS_UNKNOWN";
    case kAsOk: return "AS_OK";
    case kAsTimeout: return "AS_TIMEOUT";
    case kAsBadRequest: return "AS_BAD_REQUEST";
    case kAsNotReady: return "AS_NOT_READY";
    case kAsUnhandled: return "AS_UNHANDLED";
    case kAsTokenMismatch: return "AS_TOKEN_MISMATCH";
    case kAsBusy: return "AS_BUSY";
    case kAsUnimplemented: return "AS_UNIMPLEMENTED";
    default: return "";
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

Result<uint32_t> connectKiCad(const std::string& url) {
  if (!loadNng()) return Error{"libnng.so.1 could not be loaded."};
  NngSocket s{0};
  if (g_reqOpen(&s) != 0) return Error{"nng_req0_open failed."};
  if (g_setMs) {
    g_setMs(s, "recv-timeout", kTimeoutMs);
    g_setMs(s, "send-timeout", kTimeoutMs);
  }
  int rv = g_dial(s, url.c_str(), nullptr, 0);
  if (rv != 0) return Error{"nng_dial failed: " + nngText(rv, "error")};
  return s.id;
}

void closeKiCad(uint32_t socket) {
  if (g_close) g_close(NngSocket{socket});
}

Result<ApiReply> apiCall(uint32_t socket, const std::string& token, const std::string& typeName,
                         const std::string& payload) {
  std::string wrapper, header, envelope;
  putBytes(wrapper, 1, kTypeUrlPrefix + typeName);
  putBytes(wrapper, 2, payload);
  putBytes(header, 1, token);
  putBytes(header, 2, "grix");
  putBytes(envelope, 1, header);
  putBytes(envelope, 2, wrapper);

  if (!g_send || !g_recv) return Error{"send failed"};  // no library: connectKiCad did not succeed
  const NngSocket s{socket};
  int rv = g_send(s, envelope.data(), envelope.size(), 0);
  if (rv != 0) return Error{nngText(rv, "send failed")};
  void* buffer = nullptr;
  size_t size = 0;
  rv = g_recv(s, &buffer, &size, kFlagAlloc);
  if (rv != 0) return Error{nngText(rv, "recv failed")};
  if (!buffer || size == 0 || size > kMaxReply) {
    if (buffer && g_free) g_free(buffer, size);
    return Error{"empty or implausible reply"};
  }
  const std::string bytes(static_cast<const char*>(buffer), size);
  if (g_free) g_free(buffer, size);

  ApiReply reply = readReply(bytes);
  reply.errorMessage = withoutToken(reply.errorMessage, token);
  return reply;
}

Result<OpenDocuments> getOpenDocuments(uint32_t socket, const std::string& token,
                                       const std::vector<int>& retryDelaysMs) {
  std::string request;
  putVarint(request, 8);  // field 1, varint: the document type
  putVarint(request, 1);  // schematic
  OpenDocuments out;
  for (size_t attempt = 0;; ++attempt) {
    Result<ApiReply> reply = apiCall(socket, token, "kiapi.common.commands.GetOpenDocuments", request);
    if (!reply) return Error{reply.error()};
    const bool later = reply->status == kAsNotReady || reply->status == kAsBusy;
    if (later && attempt < retryDelaysMs.size()) {
      // KiCad asks its clients to come back for these two: it is loading or
      // in the middle of an edit, not refusing.
      out.retried.push_back(reply->status);
      std::this_thread::sleep_for(std::chrono::milliseconds(retryDelaysMs[attempt]));
      continue;
    }
    out.status = reply->status;
    out.errorMessage = reply->errorMessage;
    out.document = readOpenDocuments(reply->payload);
    return out;
  }
}

SaveOutcome saveDocument(uint32_t socket, const std::string& token,
                         const std::string& documentSpecifier) {
  std::string request;
  putBytes(request, 1, documentSpecifier);
  Result<ApiReply> reply = apiCall(socket, token, "kiapi.common.commands.SaveDocument", request);
  if (!reply) return SaveOutcome{-1, reply.error()};
  if (reply->status == -1) return SaveOutcome{-1, "reply carried no status"};
  return SaveOutcome{reply->status, reply->errorMessage};
}

}  // namespace grix
