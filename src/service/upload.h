// The upload of a finished archive to the service, through curl.
#pragma once
#include <string>
#include <vector>

#include "service/config.h"

namespace grix {

// POSTs the archive as a multipart form (email and lang when not empty, then
// the file part "schematic") to urlFor(config, config.stagePath) and returns
// the page address from the JSON reply's "url" (an absolute https:// URL).  On
// failure returns empty and sets `error`: "archive could not be re-read",
// "upload failed (curl exit N)...", "server returned HTTP ...",
// "reply carried no url: ..." or "reply carried no usable url: ...".
std::string stageArchive(const Config& config, const std::string& zipPath,
                         const std::string& zipName, const std::string& email,
                         const std::string& language, std::string& error);

// The pieces of stageArchive, each on its own.

// `name` with every line feed, carriage return, double quote and semicolon
// replaced by "_": the file name the form part announces.
std::string sanitizedPartName(const std::string& name);

// The value of curl's -F for the file part: schematic=@"PATH";filename="NAME";
// type=application/zip, with PATH and NAME quoted in curl's form syntax (a
// backslash before every "\" and '"'), so that no byte of either (";", ",",
// '"', blanks) can be read as curl's own syntax.
std::string schematicFormValue(const std::string& zipPath, const std::string& partName);

// The whole curl argument vector, "curl" first and the endpoint last.  The
// e-mail and language go in with --form-string (taken literally) and only
// when not empty.
std::vector<std::string> uploadCommand(const Config& config, const std::string& zipPath,
                                       const std::string& zipName, const std::string& email,
                                       const std::string& language);

// Reads curl's outcome: its exit code and its output, the reply body followed
// by "\n" and the HTTP status (--write-out).  Returns the reply's "url" when
// the exit code is 0, the status is 200 (trailing CR and blanks aside) and
// the url passes isWebPageUrl; else empty with `error` set as stageArchive
// describes (200-byte cuts count bytes).  After a failed curl the error
// carries what the service sent before the failure, without the status that
// --write-out added (curl prints "\n000" even when it never connected).
std::string urlFromReply(int curlExit, const std::string& output, std::string& error);

// True when `url` starts with "https://" and names a host: the text up to the
// first "/", "?" or "#", after any "user@" and before any ":port", is not empty.
bool isWebPageUrl(const std::string& url);

}  // namespace grix
