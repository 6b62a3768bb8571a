// The KiCad IPC API client: nng loaded at run time, one request socket, and
// the two commands the program sends (GetOpenDocuments, SaveDocument).
//
// The API token authenticates the program to KiCad; it goes into the request
// header and nowhere else (never into a report, the log or a dialog).
#pragma once
#include <cstdint>
#include <sstream>
#include <string>

namespace grix {

// Opens "libnng.so.1" (else "libnng.so") once per process and looks up its
// entry points.  True when nng_req0_open, nng_dial, nng_send and nng_recv all
// exist; nng_close, nng_socket_set_ms, nng_free and nng_strerror are optional.
bool loadNng();

// Opens a request socket, sets 5 s send and receive timeouts when the library
// can, and dials `url`.  On false `failureText` is one of
// "libnng.so.1 could not be loaded.", "nng_req0_open failed." or
// "nng_dial failed: " + nng's text (or "error" without nng_strerror).
bool connectKiCad(const std::string& url, uint32_t& socket, std::string& failureText);

// Closes the socket through nng_close when the library exports it.
void closeKiCad(uint32_t socket);

// Sends one request envelope (header: token, client name "grix"; payload: the
// Any type URL for `typeName` and `payload`) and reads the reply.  True when a
// plausible reply arrived: `status` (-1 when the reply held none),
// `errorMessage` and `replyPayload` are then set.  False on a transport
// failure, described in `transportError` (nng's text, "send failed",
// "recv failed" or "empty or implausible reply").
bool apiCall(uint32_t socket, const std::string& token, const std::string& typeName,
             const std::string& payload, int& status, std::string& errorMessage,
             std::string& replyPayload, std::string& transportError);

// GetOpenDocuments for schematics.  Returns apiCall's result; on true
// `documentSpec` is the first non-empty document (opaque bytes), `fileName`
// the first non-empty field 4 of any document, `errorMessage` KiCad's text
// for a refused request (empty when none).
bool getOpenDocuments(uint32_t socket, const std::string& token, int& status,
                      std::string& errorMessage, std::string& documentSpec,
                      std::string& fileName, std::string& transportError);

// SaveDocument for `documentSpec`; appends its outcome to `report`
// ("SaveDocument: status=..." or "SaveDocument: transport error - ...").
void saveDocument(uint32_t socket, const std::string& token, const std::string& documentSpec,
                  std::ostringstream& report);

}  // namespace grix
