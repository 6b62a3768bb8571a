// The KiCad IPC API client: nng loaded at run time, one request socket, and
// the two commands the program sends (GetOpenDocuments, SaveDocument).
//
// The API token authenticates the program to KiCad; it goes into the request
// header and nowhere else (never into a report, the log or a dialog): should
// KiCad's error message quote it, it is replaced by "(token)".
#pragma once
#include <cstdint>
#include <sstream>
#include <string>

namespace grix {

// Opens "libnng.so.1" (else "libnng.so") once per process and looks up its
// entry points.  True when nng_req0_open, nng_dial, nng_send and nng_recv all
// exist; nng_close, nng_socket_set_ms, nng_free and nng_strerror are optional.
bool loadNng();

// Loads nng, opens a request socket, sets 5 s send and receive timeouts when
// the library can, and dials `url` (waiting until connected or refused).  On
// true `socket` is open and dialled; on false `failureText` is one of
// "libnng.so.1 could not be loaded.", "nng_req0_open failed." or
// "nng_dial failed: " + nng's text (or "error" without nng_strerror).
bool connectKiCad(const std::string& url, uint32_t& socket, std::string& failureText);

// Closes the socket through nng_close when the library exports it.  Harmless
// after a failed connectKiCad.
void closeKiCad(uint32_t socket);

// Sends one request envelope (header: token, client name "grix"; payload: the
// Any type URL "type.googleapis.com/" + `typeName` and `payload`) and reads
// the reply, waiting at most 5 s each way when the library has timeouts.
// True when a plausible reply (1 byte to 16 MiB) arrived: `status` (the low
// eight bits of the status code, -1 when the reply held none), `errorMessage`
// (KiCad's text, the token cut out) and `replyPayload` are then set, read as
// far as the bytes are well-formed.  False on a transport failure, described
// in `transportError` (nng's text, e.g. "Timed out", else "send failed" or
// "recv failed"; "empty or implausible reply"); the other outputs are then
// left alone.
bool apiCall(uint32_t socket, const std::string& token, const std::string& typeName,
             const std::string& payload, int& status, std::string& errorMessage,
             std::string& replyPayload, std::string& transportError);

// GetOpenDocuments for schematics.  Returns apiCall's result; on true
// `status` is KiCad's, `documentSpec` the first non-empty document (opaque
// bytes), `fileName` the first non-empty field 4 of any document (both empty
// when the reply names none), `errorMessage` KiCad's text for a refused
// request (empty when none).  All four start empty (status -1) on every call.
bool getOpenDocuments(uint32_t socket, const std::string& token, int& status,
                      std::string& errorMessage, std::string& documentSpec,
                      std::string& fileName, std::string& transportError);

// The two readings of reply bytes that apiCall and getOpenDocuments make, on
// their own.  Both read as far as the bytes are well-formed and never fail.

// From a reply envelope: `status` (the low eight bits of the status code, -1
// when the reply holds none), `errorMessage` (KiCad's text as sent) and
// `replyPayload` (the command's reply), the last of each; empty when absent.
void readReply(const std::string& reply, int& status, std::string& errorMessage,
               std::string& replyPayload);

// From a GetOpenDocuments reply: `documentSpec` the first non-empty document,
// `fileName` the first non-empty field 4 of any document; empty when none.
void readOpenDocuments(const std::string& payload, std::string& documentSpec,
                       std::string& fileName);

// KiCad's answer to SaveDocument.
struct SaveOutcome {
  int status = -1;      // KiCad's status; -1 when the request failed in transport
  std::string message;  // KiCad's text or the transport error
  bool saved() const { return status == 1; }
};

// SaveDocument for `documentSpec` (non-empty, as getOpenDocuments gave it);
// appends its outcome to `report`: "SaveDocument: status=N", then "  (saved)"
// for 1 or "  (AS_UNHANDLED - eeschema has no handler)" for 5, "\n", KiCad's
// message indented by two blanks on a line of its own when there is one, and
// an empty line; or "SaveDocument: transport error - " + the error + "\n\n".
// Returns KiCad's status and text (or the transport error).
SaveOutcome saveDocument(uint32_t socket, const std::string& token, const std::string& documentSpec,
                  std::ostringstream& report);

}  // namespace grix
