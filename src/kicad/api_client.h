// The KiCad IPC API client: nng loaded at run time, one request socket, and
// the two commands the program sends (GetOpenDocuments, SaveDocument).  Every
// function says what came back as a value; the words for the user are the
// caller's.
//
// The API token authenticates the program to KiCad; it goes into the request
// header and nowhere else (never into a report, the log or a dialog): should
// KiCad's error message quote it, it is replaced by "(token)".
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/result.h"

namespace grix {

// KiCad's ApiStatusCode (api/proto/common/envelope.proto), as far as the
// program tells them apart.
enum ApiStatus : int {
  kAsOk = 1,
  kAsTimeout = 2,
  kAsBadRequest = 3,
  kAsNotReady = 4,  // KiCad is still starting or loading: ask again shortly
  kAsUnhandled = 5,
  kAsTokenMismatch = 6,
  kAsBusy = 7,  // KiCad's editor is in the middle of something: ask again shortly
  kAsUnimplemented = 8,
};

// KiCad's name of a status code ("AS_BUSY"); "" for -1 and unknown numbers.
const char* statusName(int status);

// Opens "libnng.so.1" (else "libnng.so") once per process and looks up its
// entry points.  True when nng_req0_open, nng_dial, nng_send and nng_recv all
// exist; nng_close, nng_socket_set_ms, nng_free and nng_strerror are optional.
bool loadNng();

// Loads nng, opens a request socket, sets 5 s send and receive timeouts when
// the library can, and dials `url` (waiting until connected or refused).  The
// open, dialled socket; or one of "libnng.so.1 could not be loaded.",
// "nng_req0_open failed." or "nng_dial failed: " + nng's text (or "error"
// without nng_strerror).
Result<uint32_t> connectKiCad(const std::string& url);

// Closes the socket through nng_close when the library exports it.  Harmless
// after a failed connectKiCad.
void closeKiCad(uint32_t socket);

// What a reply envelope says: the status (the low eight bits of the code, -1
// when the reply holds none), KiCad's text and the command's own reply bytes,
// each empty when absent.
struct ApiReply {
  int status = -1;
  std::string errorMessage;
  std::string payload;
};

// Sends one request envelope (header: token, client name "grix"; payload: the
// Any type URL "type.googleapis.com/" + `typeName` and `payload`) and reads
// the reply, waiting at most 5 s each way when the library has timeouts.  The
// reply when a plausible one (1 byte to 16 MiB) arrived, read as far as its
// bytes are well-formed, KiCad's text with the token cut out; else the
// transport failure: nng's text (e.g. "Timed out"), "send failed", "recv
// failed" or "empty or implausible reply".
Result<ApiReply> apiCall(uint32_t socket, const std::string& token, const std::string& typeName,
                         const std::string& payload);

// The open schematic as a GetOpenDocuments reply describes it.
struct OpenDocument {
  std::string specifier;  // the first non-empty document, opaque: SaveDocument gets it back
  std::string fileName;  // the first non-empty field 4 of any document
  // The document's project (DocumentSpecifier field 5, which newer KiCad
  // builds send): the name without ".kicad_pro" and the project's folder,
  // both from the first document whose project has a folder; empty when none.
  std::string projectName;
  std::string projectPath;
};

// KiCad's answer to GetOpenDocuments, after any asking again.
struct OpenDocuments {
  int status = -1;           // of the last answer
  std::string errorMessage;  // KiCad's text for a refusal, token cut out
  OpenDocument document;
  // The statuses (AS_NOT_READY, AS_BUSY) after which the request was sent
  // again, in order; empty when the first answer stood.
  std::vector<int> retried;
};

// How long to wait before each repeated GetOpenDocuments: one retry per entry.
inline const std::vector<int> kRetryDelaysMs = {200, 400, 800};

// GetOpenDocuments for schematics.  An answer of AS_NOT_READY or AS_BUSY is
// asked again after the next delay of `retryDelaysMs`, until another status
// comes or the delays run out.  KiCad's last answer (any status); or the
// transport failure of apiCall.
Result<OpenDocuments> getOpenDocuments(uint32_t socket, const std::string& token,
                                       const std::vector<int>& retryDelaysMs = kRetryDelaysMs);

// The two readings of reply bytes that apiCall and getOpenDocuments make, on
// their own.  Both read as far as the bytes are well-formed and never fail.

// A reply envelope: the status message (field 2) and the reply wrapper
// (field 3), the last of each field.  KiCad's text as sent.
ApiReply readReply(const std::string& reply);

// A GetOpenDocuments reply: its documents (field 1), as OpenDocument says.
OpenDocument readOpenDocuments(const std::string& payload);

// The outcome of SaveDocument.
struct SaveOutcome {
  int status = -1;      // KiCad's status; -1 when the request failed in transport
  std::string message;  // KiCad's text or the transport error
  bool saved() const { return status == 1; }
};

// SaveDocument for `documentSpecifier` (non-empty, as getOpenDocuments gave it).
// A reply that carries no status counts as failed in transport, with the
// message "reply carried no status".
SaveOutcome saveDocument(uint32_t socket, const std::string& token,
                         const std::string& documentSpecifier);

}  // namespace grix
