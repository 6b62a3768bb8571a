// The upload of a finished archive to the service, through curl.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "foundation/result.h"
#include "service/config.h"

namespace grix {

// The most the service's reply may hold; curl refuses a larger announced
// reply (exit 63) and the capture stops one that grows beyond it.
inline constexpr size_t kMaxReplyBytes = size_t(1) << 20;

// The most one form value may hold (curl 7.x reads configuration lines of up
// to 100 KiB; escaping can double a value).
inline constexpr size_t kMaxFormValueBytes = 32768;

// POSTs the archive as a multipart form (email and lang when not empty, then
// the file part "schematic") to urlFor(config, config.stagePath) and returns
// the page address from the JSON reply's "url" (an absolute https:// URL).
// Fails with the texts of checkedArchive, formConfig and urlFromReply.
Result<std::string> stageArchive(const Config& config, const std::string& zipPath,
                                 const std::string& zipName, const std::string& email,
                                 const std::string& language);

// The pieces of stageArchive, each on its own.

// The absolute path of the archive at `path` (relative to the working
// folder), once it is seen to be a non-empty regular file that can be opened
// (without blocking, so a FIFO cannot hold us up).  Fails with "no such file:
// PATH", "not a regular file: PATH", "unreadable file: PATH (REASON)" or
// "empty file: PATH".
Result<std::string> checkedArchive(const std::string& path);

// `name` with every line feed, carriage return, double quote and semicolon
// replaced by "_": the file name the form part announces.
std::string sanitizedPartName(const std::string& name);

// The value of curl's -F for the file part: schematic=@"PATH";filename="NAME";
// type=application/zip, with PATH and NAME quoted in curl's form syntax (a
// backslash before every "\" and '"'), so that no byte of either (";", ",",
// '"', blanks) can be read as curl's own syntax.
std::string schematicFormValue(const std::string& zipPath, const std::string& partName);

// `text` as a quoted value of curl's configuration file: in double quotes,
// with "\", '"', tab, line feed, carriage return and vertical tab escaped.
std::string curlConfigQuoted(const std::string& text);

// The form as curl configuration lines, given to curl on its standard input
// so that no value shows in its command line: "form-string" lines for email
// and lang (taken literally; only when not empty), then a "form" line for the
// file part.  Fails with "archive path is not absolute: PATH" (curl would
// read "-" as its standard input), "e-mail address holds a NUL byte and
// cannot be sent" or "e-mail address too long to send (N bytes, at most
// kMaxFormValueBytes)", and the same for the language code, the archive path
// and the file name.
Result<std::string> formConfig(const std::string& zipPath, const std::string& partName,
                               const std::string& email, const std::string& language);

// The whole curl argument vector, "curl" first and the endpoint last: no URL
// globbing, the reply capped at kMaxReplyBytes, the form read from standard
// input ("-K -").  Carries nothing of the user's.
std::vector<std::string> uploadCommand(const Config& config);

// Reads curl's outcome: runCapture's result and the output, the reply body
// followed by "\n" and the HTTP status (--write-out).  Returns the reply's
// "url" when the exit code is 0, the status is 200 (trailing CR and blanks
// aside) and the url passes isWebPageUrl.  Fails with "upload failed: the
// service's reply is larger than 1 MiB" (the capture's limit), the same after
// "upload failed (curl exit 63): " (curl's own limit), "upload failed (curl
// exit N)" + ": " + what the service sent before
// the failure (without the status that --write-out adds even when it never
// connected), "server returned HTTP S" + " - " + the reply's "error", "reply
// carried no url: " or "reply carried no usable url: " + the first 200 bytes
// of the body.
Result<std::string> urlFromReply(int curlExit, const std::string& output);

// True when `url` starts with "https://" and names a host: the text up to the
// first "/", "?" or "#", after any "user@" and before any ":port", is not empty.
bool isWebPageUrl(const std::string& url);

}  // namespace grix
