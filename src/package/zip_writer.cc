// The zip archive writer.
//
// Every member is stat'ed and checked against the format's limits first, so
// a file too large for the archive is refused before anything is read.  The
// members are then read and compressed block by block (zip_pack) and
// streamed, in order, into a temporary file beside the archive through a
// 1 MiB buffer.  A member of one block gets its local header complete; a
// longer one gets a placeholder that is patched once its last block has
// given the CRC (combined from the blocks' CRCs) and the sizes, so no member
// is ever held whole and only the central directory stays in memory.
// The complete file is renamed over the archive path, so a reader never sees
// a partial archive and a failure keeps an earlier one.  The folder is opened
// once without following links and every file operation goes through that
// descriptor, so a link planted in a shared temporary directory cannot
// redirect the write.  Dates, times and attributes are fixed, which makes the
// same files in the same order give the same bytes.
#include "package/zip_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <filesystem>
#include <memory>

#include "foundation/files.h"
#include "foundation/places.h"
#include "foundation/stop_guard.h"
#include "foundation/text.h"
#include "package/partial_file.h"
#include "package/zip_headers.h"
#include "package/zip_pack.h"

namespace grix {

void put16(std::string& out, uint16_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>(value >> 8);
}

void put32(std::string& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((value >> shift) & 0xFF);
}

namespace {

using namespace zipfmt;

constexpr size_t kWriteBuffer = 1 << 20;

// The private archive folder, opened without following a link and created
// (mode 0700) when missing.  -1 with `error` set when it cannot be made or is
// not a directory of this user closed to group and others.
int openArchiveFolder(const std::string& folder, std::string& error) {
  std::error_code ignored;
  std::filesystem::create_directories(dirName(folder), ignored);  // a failure shows below
  bool made = ::mkdir(folder.c_str(), 0700) == 0;
  std::string refused = "the archive folder " + folder + " is not a private directory of this user";
  struct stat seen;
  if (::lstat(folder.c_str(), &seen) != 0) {
    error = "could not create the archive";
    return -1;
  }
  if (!S_ISDIR(seen.st_mode)) {
    error = refused;
    return -1;
  }
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0) {
    error = errno == ELOOP || errno == ENOTDIR ? refused : "could not create the archive";
    return -1;
  }
  if (made) ::fchmod(dir, 0700);  // the umask may have taken bits from mkdir
  struct stat st;
  if (::fstat(dir, &st) != 0 || st.st_dev != seen.st_dev || st.st_ino != seen.st_ino ||
      st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    ::close(dir);
    error = refused;
    return -1;
  }
  return dir;
}

// The temporary file that becomes the archive.  It lives in the archive
// folder under a hidden name of this process, mode 0600, guarded against
// stops by signal while it exists, and is removed unless commit() renamed it
// over the archive.  Writes go through a buffer; patch() rewrites bytes
// already written.
class PendingArchive {
 public:
  PendingArchive() = default;
  PendingArchive(const PendingArchive&) = delete;
  PendingArchive& operator=(const PendingArchive&) = delete;
  ~PendingArchive() {
    if (fd_ >= 0) ::close(fd_);
    if (!tempName_.empty()) ::unlinkat(dir_, tempName_.c_str(), 0);
    guard_.reset();  // only once the file is gone
    if (dir_ >= 0) ::close(dir_);
  }

  bool open(const std::string& folder, const std::string& fileName, std::string& error) {
    dir_ = openArchiveFolder(folder, error);
    if (dir_ < 0) return false;
    sweepStalePartials(dir_);
    fileName_ = fileName;
    // Short and free of the stem, so that any archive name that fits fits here too.
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = partialName(::getpid(), attempt);
      fd_ = ::openat(dir_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                     0600);
      if (fd_ >= 0) {
        tempName_ = name;
        const std::string path = folder + "/" + name;
        guard_ = std::make_unique<StopGuard>(" while packing; removed the partial archive " + path, path);
        return true;
      }
      // Taken (planted, or left by a live process that reused this id): try the next.
      if (errno != EEXIST) break;
    }
    error = "could not create the archive";
    return false;
  }

  bool write(const void* data, size_t length) {
    buffer_.append(static_cast<const char*>(data), length);
    return buffer_.size() < kWriteBuffer || flush();
  }

  bool patch(uint64_t offset, const std::string& bytes) {
    if (!flush()) return false;
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done,
                           static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }

  // Closes the file and renames it over the archive, replacing whatever is
  // there (a planted link is replaced, not followed).
  bool commit(std::string& error) {
    bool flushed = flush();
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 || !flushed) {
      error = "short write to the archive";
      return false;
    }
    if (::renameat(dir_, tempName_.c_str(), dir_, fileName_.c_str()) != 0) {
      error = "could not create the archive";
      return false;
    }
    tempName_.clear();
    guard_.reset();  // nothing partial is left to remove
    return true;
  }

 private:
  bool flush() {
    bool ok = writeWhole(fd_, buffer_.data(), buffer_.size());
    buffer_.clear();
    return ok;
  }

  int dir_ = -1;
  int fd_ = -1;
  std::string fileName_;
  std::string tempName_;  // empty once renamed
  std::string buffer_;
  std::unique_ptr<StopGuard> guard_;
};

// The sizes of the members by stat (0 when stat fails: the member's read
// then says why), or the first limit a member breaks.
Result<std::vector<uint64_t>> plannedSizes(const std::vector<ZipEntry>& members) {
  std::vector<uint64_t> sizes;
  sizes.reserve(members.size());
  for (const ZipEntry& m : members) {
    struct stat st;
    uint64_t size = ::stat(m.diskPath.c_str(), &st) == 0 && S_ISREG(st.st_mode)
                        ? static_cast<uint64_t>(st.st_size)
                        : 0;
    std::string error = zipLimitError(0, m.archiveName, size, 0);
    if (!error.empty()) return Error{error};
    sizes.push_back(size);
  }
  return sizes;
}

// The running state of one archive.
struct Packing {
  PendingArchive* file;  // nullptr when it could not be made
  std::string writeError;
  std::string central;
  uint64_t offset = 0;  // where the next local header goes
  uint64_t bytesIn = 0;
};

// Takes the blocks of member `index` from the pipeline and writes them.
// Returns a member's own failure; a failure to write goes to writeError, and
// the member's blocks are still read, only to find such a failure.
std::string packMember(Packing& p, PackPipeline& pipeline, const ZipEntry& member,
                       uint64_t blocks) {
  const std::string& name = member.archiveName;
  MemberFields fields;
  fields.flags = isUtf8(name) ? kFlagUtf8 : 0;
  fields.nameLength = static_cast<uint16_t>(name.size());
  fields.offset = static_cast<uint32_t>(p.offset);
  uint64_t size = 0, compressed = 0;
  uint32_t crc = 0;
  FileStamp stamp;
  for (uint64_t b = 0; b < blocks; ++b) {
    PackedBlock block = pipeline.next();
    if (!block.error.empty()) return block.error;
    if (b == 0) stamp = block.stamp;
    if (block.stamp != stamp) return name + " changed while it was packed";
    crc = b == 0 ? block.crc
                 : static_cast<uint32_t>(crc32_combine(crc, block.crc, static_cast<z_off_t>(block.length)));
    size += block.length;
    if (!p.writeError.empty()) continue;

    uint64_t end = p.offset + kLocalHeaderSize + name.size() + compressed + block.data.size() +
                   p.central.size() + kCentralHeaderSize + name.size() + kEndRecordSize;
    std::string error = zipLimitError(0, "", 0, end);
    if (!error.empty()) return error;
    if (b == 0) {
      // One block: the fields are known.  More: a placeholder until the last.
      fields.method = block.method;
      fields.crc = block.crc;
      fields.compressedSize = static_cast<uint32_t>(block.data.size());
      fields.size = static_cast<uint32_t>(block.length);
      std::string header;
      localHeader(header, fields);
      header += name;
      if (!p.file->write(header.data(), header.size())) p.writeError = "short write to the archive";
    }
    if (p.writeError.empty() && !p.file->write(block.data.data(), block.data.size()))
      p.writeError = "short write to the archive";
    if (!p.writeError.empty()) pipeline.checkOnly();
    compressed += block.data.size();
  }
  if (!p.writeError.empty()) return "";
  fields.crc = crc;
  fields.compressedSize = static_cast<uint32_t>(compressed);
  fields.size = static_cast<uint32_t>(size);
  if (blocks > 1) {
    std::string header;
    localHeader(header, fields);
    if (!p.file->patch(p.offset + kLocalMethodAt, header.substr(kLocalMethodAt, 2)) ||
        !p.file->patch(p.offset + kLocalCrcAt, header.substr(kLocalCrcAt, 12))) {
      p.writeError = "short write to the archive";
      pipeline.checkOnly();
      return "";
    }
  }
  centralHeader(p.central, fields);
  p.central += name;
  p.offset += kLocalHeaderSize + name.size() + compressed;
  p.bytesIn += size;
  return "";
}

// Streams the members into `file`; returns the error text, empty on success.
// A member that cannot be read is reported before any failure to create or
// write the archive, whichever happens first.
std::string pack(const std::vector<ZipEntry>& members, const std::vector<uint64_t>& sizes,
                 unsigned workers, Packing& p) {
  PackPipeline pipeline(members, sizes, workers);
  if (!p.writeError.empty()) pipeline.checkOnly();
  for (size_t i = 0; i < members.size(); ++i) {
    std::string error = packMember(p, pipeline, members[i], blockCount(sizes[i]));
    if (!error.empty()) return error;
  }
  if (!p.writeError.empty()) return p.writeError;
  uint32_t centralSize = static_cast<uint32_t>(p.central.size());
  endRecord(p.central, static_cast<uint16_t>(members.size()), centralSize,
            static_cast<uint32_t>(p.offset));
  if (!p.file->write(p.central.data(), p.central.size())) return "short write to the archive";
  p.offset += p.central.size();
  return "";
}

}  // namespace

uint32_t crc32Of(const std::string& bytes) {
  return static_cast<uint32_t>(
      crc32_z(0, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
}

bool isUtf8(const std::string& name) {
  const auto* s = reinterpret_cast<const unsigned char*>(name.data());
  size_t n = name.size();
  for (size_t i = 0; i < n;) {
    unsigned c = s[i];
    size_t extra;
    uint32_t value, least;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1, value = c & 0x1F, least = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2, value = c & 0x0F, least = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3, value = c & 0x07, least = 0x10000;
    } else {
      return false;
    }
    if (n - i <= extra) return false;
    for (size_t k = 1; k <= extra; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return false;
      value = value << 6 | (s[i + k] & 0x3F);
    }
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

std::string archiveFolder() { return archiveBase() + "/quorvane"; }

std::string zipLimitError(uint64_t memberCount, const std::string& name, uint64_t memberBytes,
                          uint64_t archiveBytes) {
  if (memberCount > kZipMaxMembers)
    return "too many files for a zip archive: " + std::to_string(memberCount) + " (at most " +
           std::to_string(kZipMaxMembers) + ")";
  if (name.size() > kZipMaxNameBytes)
    return "a file name is longer than " + std::to_string(kZipMaxNameBytes) +
           " bytes: " + name.substr(0, 60) + "...";
  if (memberBytes >= kZipSizeLimit)
    return name + " is too large for a zip archive (4 GiB or more)";
  if (archiveBytes >= kZipSizeLimit) return "the archive would be too large (4 GiB or more)";
  return "";
}

Result<Archive> writeArchive(const std::vector<ZipEntry>& members, const std::string& stem,
                             unsigned workers) {
  std::string error = zipLimitError(members.size(), "", 0, 0);
  if (!error.empty()) return Error{error};
  Result<std::vector<uint64_t>> sizes = plannedSizes(members);
  if (!sizes) return Error{sizes.error()};

  std::string folder = archiveFolder();
  std::string fileName = stem + ".zip";
  PendingArchive file;
  Packing p;
  bool opened = file.open(folder, fileName, p.writeError);
  p.file = opened ? &file : nullptr;
  if (!opened && p.writeError.empty()) p.writeError = "could not create the archive";
  error = pack(members, *sizes, workers, p);
  if (error.empty()) file.commit(error);
  if (!error.empty()) return Error{error};
  return Archive{folder + "/" + fileName, members.size(), p.bytesIn, p.offset};
}

}  // namespace grix
