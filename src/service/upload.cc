// The upload: one curl run with a multipart form POST, then a reading of what
// curl printed.  The program has no HTTP code of its own; curl writes the
// reply body and, after a line feed, the HTTP status (--write-out), so that
// one captured output carries both.  curl's own messages stay on the
// program's standard error.
//
// Every other user of the machine can read a process's command line, so the
// form (the e-mail address, the archive's path and name) reaches curl as a
// configuration file on its standard input; the command line holds only
// fixed options and the endpoint.  The archive path and the part's file name
// go into curl's -F syntax, in which ";", "," and '"' mean something; both
// are quoted the way curl reads quotes, so any path uploads, and the path is
// absolute, so that it can never be "-", curl's word for its standard input.
// The returned address is handed to xdg-open by the default mode, which
// would open a local file or a launcher as readily as a page: only an
// absolute https:// URL counts as a reply.
#include "service/upload.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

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

const std::string kReplyTooLarge = "the service's reply is larger than 1 MiB";
static_assert(kMaxReplyBytes == size_t(1) << 20, "the text above names the cap");

// What --write-out adds after the body: "\n" and three digits.
constexpr size_t kWrittenStatusBytes = 4;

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

std::string fileError(const char* what, const std::string& path, int error) {
  return std::string(what) + path + " (" + std::strerror(error) + ")";
}

}  // namespace

Result<std::string> checkedArchive(const std::string& path) {
  // Looked at without opening first: opening a device or a FIFO could block
  // or have effects of its own.
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return Error{"no such file: " + path};
    return Error{fileError("unreadable file: ", path, errno)};
  }
  if (!S_ISREG(st.st_mode)) return Error{"not a regular file: " + path};
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Error{fileError("unreadable file: ", path, errno)};
  bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);  // it may have been swapped
  ::close(fd);
  if (!regular) return Error{"not a regular file: " + path};
  if (st.st_size == 0) return Error{"empty file: " + path};
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) return Error{fileError("unreadable file: ", path, ec.value())};
  return absolute.string();
}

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

std::string curlConfigQuoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\v': out += "\\v"; break;
      default: out += c; break;
    }
  }
  return out + "\"";
}

Result<std::string> formConfig(const std::string& zipPath, const std::string& partName,
                               const std::string& email, const std::string& language) {
  if (zipPath.empty() || zipPath[0] != '/') {
    return Error{"archive path is not absolute: " + zipPath};
  }
  const std::pair<const char*, const std::string&> values[] = {
      {"e-mail address", email}, {"language code", language},
      {"archive path", zipPath}, {"file name", partName}};
  for (const auto& [what, value] : values) {
    // curl's configuration has no way to write a NUL byte.
    if (value.find('\0') != std::string::npos) {
      return Error{std::string(what) + " holds a NUL byte and cannot be sent"};
    }
    if (value.size() > kMaxFormValueBytes) {
      return Error{std::string(what) + " too long to send (" + std::to_string(value.size()) +
                   " bytes, at most " + std::to_string(kMaxFormValueBytes) + ")"};
    }
  }
  std::string text;
  if (!email.empty()) text += "form-string = " + curlConfigQuoted("email=" + email) + "\n";
  if (!language.empty()) text += "form-string = " + curlConfigQuoted("lang=" + language) + "\n";
  text += "form = " + curlConfigQuoted(schematicFormValue(zipPath, partName)) + "\n";
  return text;
}

std::vector<std::string> uploadCommand(const Config& config) {
  return {"curl", "-sS", "--globoff",               // the endpoint is taken literally
          "--connect-timeout", "10", "-m", "150",
          "--max-filesize", std::to_string(kMaxReplyBytes),
          "-X", "POST",
          "--config", "-",                            // the form, from standard input
          "--write-out", "\n%{http_code}",
          urlFor(config, config.stagePath)};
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

Result<std::string> urlFromReply(int curlExit, const std::string& output) {
  if (curlExit == kOutputTooLarge) return Error{"upload failed: " + kReplyTooLarge};
  if (curlExit == 63) return Error{"upload failed (curl exit 63): " + kReplyTooLarge};
  if (curlExit != 0) {
    std::string error = "upload failed (curl exit " + std::to_string(curlExit) + ")";
    std::string received = withoutWrittenStatus(output);
    if (!received.empty()) error += ": " + first200(received);
    return Error{error};
  }
  size_t nl = output.rfind('\n');
  std::string body = nl == std::string::npos ? output : output.substr(0, nl);
  std::string status = nl == std::string::npos ? std::string() : output.substr(nl + 1);
  while (!status.empty() && (status.back() == '\r' || status.back() == ' ')) status.pop_back();
  if (status != "200") {
    std::string error = "server returned HTTP " + (status.empty() ? std::string("?") : status);
    std::string reason = jsonValueOf(body, "error");
    if (!reason.empty()) error += " - " + reason;
    return Error{error};
  }
  std::string url = jsonValueOf(body, "url");
  if (url.empty()) return Error{"reply carried no url: " + first200(body)};
  if (!isWebPageUrl(url)) return Error{"reply carried no usable url: " + first200(body)};
  return url;
}

Result<std::string> stageArchive(const Config& config, const std::string& zipPath,
                                 const std::string& zipName, const std::string& email,
                                 const std::string& language) {
  // curl reads the file itself; looking at it here first turns a missing,
  // odd or empty archive into a clear message instead of a curl exit code.
  Result<std::string> archive = checkedArchive(zipPath);
  if (!archive) return Error{archive.error()};
  Result<std::string> form = formConfig(*archive, sanitizedPartName(zipName), email, language);
  if (!form) return Error{form.error()};
  std::string output;
  int code = runCapture(uploadCommand(config), *form, output, true,
                        kMaxReplyBytes + kWrittenStatusBytes);
  return urlFromReply(code, output);
}

}  // namespace grix
