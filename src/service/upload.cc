// The upload: one curl run with a multipart form POST, then a reading of what
// curl printed.  The program has no HTTP code of its own; curl writes the
// reply body and, after a line feed, the HTTP status (--write-out), so that
// one captured output carries both.  curl's own messages stay on the
// program's standard error.
//
// The archive path and the part's file name go into curl's -F syntax, in
// which ";", "," and '"' mean something; both are therefore quoted the way
// curl reads quotes, so any path uploads.  The returned address is handed to
// xdg-open by the default mode, which would open a local file or a launcher
// as readily as a page: only an absolute https:// URL counts as a reply.
#include "service/upload.h"

#include <fcntl.h>
#include <unistd.h>

#include "foundation/text.h"
#include "foundation/subprocess.h"
#include "foundation/json_read.h"

namespace grix {

namespace {

// A string in curl's form syntax: in double quotes, with "\" and '"' escaped.
std::string curlQuoted(const std::string& text) {
  // Built by appending: GCC 12's optimiser warns falsely (-Wrestrict) about
  // "..." + std::string&&, and the release build treats warnings as errors.
  std::string quoted = "\"";
  quoted += backslashEscaped(text);
  quoted += '"';
  return quoted;
}

std::string first200(const std::string& text) { return text.substr(0, 200); }

// True when the file can be opened and holds at least one byte.
bool hasBytes(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char byte;
  ssize_t n = ::read(fd, &byte, 1);
  ::close(fd);
  return n == 1;
}

// `output` without the "\n" and three-digit status that --write-out appends,
// when it ends with them.  curl writes them even when it fails ("\n000" when
// it never connected), and they are no part of what the service said.
std::string withoutWrittenStatus(const std::string& output) {
  size_t n = output.size();
  if (n < 4 || output[n - 4] != '\n') return output;
  for (size_t i = n - 3; i < n; ++i) {
    if (output[i] < '0' || output[i] > '9') return output;
  }
  return output.substr(0, n - 4);
}

}  // namespace

std::string sanitizedPartName(const std::string& name) {
  std::string out = name;
  for (char& c : out) {
    if (c == '\n' || c == '\r' || c == '"' || c == ';') c = '_';
  }
  return out;
}

std::string schematicFormValue(const std::string& zipPath, const std::string& partName) {
  return "schematic=@" + curlQuoted(zipPath) + ";filename=" + curlQuoted(partName) +
         ";type=application/zip";
}

std::vector<std::string> uploadCommand(const Config& config, const std::string& zipPath,
                                       const std::string& zipName, const std::string& email,
                                       const std::string& language) {
  std::vector<std::string> argv = {"curl", "-sS", "--connect-timeout", "10", "-m", "150",
                                   "-X",   "POST"};
  if (!email.empty()) argv.insert(argv.end(), {"--form-string", "email=" + email});
  if (!language.empty()) argv.insert(argv.end(), {"--form-string", "lang=" + language});
  argv.insert(argv.end(), {"-F", schematicFormValue(zipPath, sanitizedPartName(zipName))});
  argv.insert(argv.end(), {"--write-out", "\n%{http_code}", urlFor(config, config.stagePath)});
  return argv;
}

bool isWebPageUrl(const std::string& url) {
  static const std::string scheme = "https://";
  if (url.compare(0, scheme.size(), scheme) != 0) return false;
  std::string authority = url.substr(scheme.size());
  authority = authority.substr(0, authority.find_first_of("/?#"));
  size_t at = authority.rfind('@');
  std::string host = at == std::string::npos ? authority : authority.substr(at + 1);
  return !host.substr(0, host.find(':')).empty();
}

std::string urlFromReply(int curlExit, const std::string& output, std::string& error) {
  if (curlExit != 0) {
    error = "upload failed (curl exit " + std::to_string(curlExit) + ")";
    std::string received = withoutWrittenStatus(output);
    if (!received.empty()) error += ": " + first200(received);
    return "";
  }
  size_t nl = output.rfind('\n');
  std::string body = nl == std::string::npos ? output : output.substr(0, nl);
  std::string status = nl == std::string::npos ? std::string() : output.substr(nl + 1);
  while (!status.empty() && (status.back() == '\r' || status.back() == ' ')) status.pop_back();
  if (status != "200") {
    error = "server returned HTTP " + (status.empty() ? std::string("?") : status);
    std::string reason = jsonValueOf(body, "error");
    if (!reason.empty()) error += " - " + reason;
    return "";
  }
  std::string url = jsonValueOf(body, "url");
  if (url.empty()) {
    error = "reply carried no url: " + first200(body);
    return "";
  }
  if (!isWebPageUrl(url)) {
    error = "reply carried no usable url: " + first200(body);
    return "";
  }
  return url;
}

std::string stageArchive(const Config& config, const std::string& zipPath,
                         const std::string& zipName, const std::string& email,
                         const std::string& language, std::string& error) {
  // curl reads the file itself; looking at it here first turns a missing or
  // empty archive into a clear message instead of a curl exit code.
  if (!hasBytes(zipPath)) {
    error = "archive could not be re-read";
    return "";
  }
  std::string output;
  int code = runCapture(uploadCommand(config, zipPath, zipName, email, language), "", output,
                        true);
  return urlFromReply(code, output, error);
}

}  // namespace grix
