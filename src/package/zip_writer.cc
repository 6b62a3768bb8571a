// The zip archive writer.
//
// Members are read, checked against the format's limits and compressed
// (zip_pack) and streamed, in order, into a temporary file beside the
// archive; each is freed once written, and only the central directory stays
// in memory.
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

#include <cerrno>
#include <filesystem>

#include "foundation/files.h"
#include "foundation/places.h"
#include "foundation/text.h"
#include "package/zip_pack.h"

namespace grix {

std::string lastZipPath;

void put16(std::string& out, uint16_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>(value >> 8);
}

void put32(std::string& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((value >> shift) & 0xFF);
}

namespace {

uint32_t crcTable[256];
bool crcReady = false;

constexpr uint16_t kVersion = 20;         // 2.0, MS-DOS attribute layout
constexpr uint16_t kFlagUtf8 = 0x0800;    // names are UTF-8
constexpr uint16_t kDate1980 = 0x0021;    // 1 January 1980; the time is 0
constexpr size_t kLocalHeaderSize = 30;
constexpr size_t kCentralHeaderSize = 46;
constexpr size_t kEndRecordSize = 22;

// The header fields that differ between members.
struct MemberFields {
  uint16_t method = 0;  // 0 stored, 8 deflated
  uint32_t crc = 0;
  uint32_t compressedSize = 0;
  uint32_t size = 0;
  uint16_t nameLength = 0;
  uint32_t offset = 0;  // of the local header
};

// A sink that only counts, so that the header writers below pin their sizes
// at compile time.
struct ByteCount {
  size_t bytes = 0;
};
using grix::put16;
using grix::put32;
constexpr void put16(ByteCount& count, uint16_t) { count.bytes += 2; }
constexpr void put32(ByteCount& count, uint32_t) { count.bytes += 4; }

// From "version needed to extract" to "extra field length", the local and
// the central header carry the same fields.
template <class Out>
constexpr void sharedFields(Out& out, const MemberFields& m) {
  put16(out, kVersion);  // needed to extract
  put16(out, kFlagUtf8);
  put16(out, m.method);
  put16(out, 0);  // time
  put16(out, kDate1980);
  put32(out, m.crc);
  put32(out, m.compressedSize);
  put32(out, m.size);
  put16(out, m.nameLength);
  put16(out, 0);  // extra field length
}

template <class Out>
constexpr void localHeader(Out& out, const MemberFields& m) {
  put32(out, 0x04034B50);
  sharedFields(out, m);
}

template <class Out>
constexpr void centralHeader(Out& out, const MemberFields& m) {
  put32(out, 0x02014B50);
  put16(out, kVersion);  // made by
  sharedFields(out, m);
  put16(out, 0);  // comment length
  put16(out, 0);  // disk number start
  put16(out, 0);  // internal attributes
  put32(out, 0);  // external attributes
  put32(out, m.offset);
}

template <class Out>
constexpr void endRecord(Out& out, uint16_t count, uint32_t centralSize, uint32_t centralOffset) {
  put32(out, 0x06054B50);
  put16(out, 0);  // this disk
  put16(out, 0);  // disk of the central directory
  put16(out, count);
  put16(out, count);
  put32(out, centralSize);
  put32(out, centralOffset);
  put16(out, 0);  // comment length
}

constexpr size_t counted(auto write) {
  ByteCount count;
  write(count);
  return count.bytes;
}
static_assert(counted([](ByteCount& c) { localHeader(c, MemberFields{}); }) == kLocalHeaderSize);
static_assert(counted([](ByteCount& c) { centralHeader(c, MemberFields{}); }) == kCentralHeaderSize);
static_assert(counted([](ByteCount& c) { endRecord(c, 0, 0, 0); }) == kEndRecordSize);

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
// folder under a hidden name of this process, mode 0600, and is removed
// unless commit() renamed it over the archive.
class PendingArchive {
 public:
  PendingArchive() = default;
  PendingArchive(const PendingArchive&) = delete;
  PendingArchive& operator=(const PendingArchive&) = delete;
  ~PendingArchive() {
    if (fd_ >= 0) ::close(fd_);
    if (!tempName_.empty()) ::unlinkat(dir_, tempName_.c_str(), 0);
    if (dir_ >= 0) ::close(dir_);
  }

  bool open(const std::string& folder, const std::string& fileName, std::string& error) {
    dir_ = openArchiveFolder(folder, error);
    if (dir_ < 0) return false;
    fileName_ = fileName;
    // Short and free of the stem, so that any archive name that fits fits here too.
    std::string base = std::to_string(::getpid());
    base.insert(0, 1, '.');
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = base + "-" + std::to_string(attempt) + ".partial";
      fd_ = ::openat(dir_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                     0600);
      if (fd_ >= 0) {
        tempName_ = name;
        return true;
      }
      // Taken (a leftover of an earlier process with this id, or planted): try the next.
      if (errno != EEXIST) break;
    }
    error = "could not create the archive";
    return false;
  }

  bool write(const void* data, size_t length) { return writeWhole(fd_, data, length); }

  // Closes the file and renames it over the archive, replacing whatever is
  // there (a planted link is replaced, not followed).
  bool commit(std::string& error) {
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
      error = "short write to the archive";
      return false;
    }
    if (::renameat(dir_, tempName_.c_str(), dir_, fileName_.c_str()) != 0) {
      error = "could not create the archive";
      return false;
    }
    tempName_.clear();
    return true;
  }

 private:
  int dir_ = -1;
  int fd_ = -1;
  std::string fileName_;
  std::string tempName_;  // empty once renamed
};

// Streams the members into `file` (nullptr when it could not be made, with
// the reason in `writeError`); returns the error text, empty on success.
// A member that cannot be read is reported before any failure to create or
// write the archive, whichever happens first: once writing has failed, the
// remaining members are still read, only to find such a member.
std::string pack(const std::vector<ZipEntry>& members, PendingArchive* file,
                 std::string writeError, uint64_t& inputTotal, uint64_t& archiveLength) {
  if (file == nullptr && writeError.empty()) writeError = "could not create the archive";
  std::string central;
  uint64_t offset = 0;
  PackPipeline pipeline(members);
  for (const ZipEntry& member : members) {
    const std::string& name = member.archiveName;
    PackedMember packed = pipeline.next();
    if (!packed.error.empty()) return packed.error;
    if (!writeError.empty()) continue;
    inputTotal += packed.size;

    uint64_t end = offset + kLocalHeaderSize + name.size() + packed.length + central.size() +
                   kCentralHeaderSize + name.size() + kEndRecordSize;
    std::string error = zipLimitError(0, "", 0, end);
    if (!error.empty()) return error;

    MemberFields fields;
    fields.method = packed.method;
    fields.crc = packed.crc;
    fields.compressedSize = static_cast<uint32_t>(packed.length);
    fields.size = static_cast<uint32_t>(packed.size);
    fields.nameLength = static_cast<uint16_t>(name.size());
    fields.offset = static_cast<uint32_t>(offset);
    std::string header;
    localHeader(header, fields);
    header += name;
    if (!file->write(header.data(), header.size()) || !file->write(packed.data(), packed.length)) {
      writeError = "short write to the archive";
      continue;
    }
    centralHeader(central, fields);
    central += name;
    offset += kLocalHeaderSize + name.size() + packed.length;
  }
  if (!writeError.empty()) return writeError;
  uint32_t centralSize = static_cast<uint32_t>(central.size());
  endRecord(central, static_cast<uint16_t>(members.size()), centralSize,
            static_cast<uint32_t>(offset));
  if (!file->write(central.data(), central.size())) return "short write to the archive";
  archiveLength = offset + central.size();
  return "";
}

}  // namespace

uint32_t crc32Of(const std::string& bytes) {
  if (!crcReady) {
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
      crcTable[n] = c;
    }
    crcReady = true;
  }
  uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : bytes) c = crcTable[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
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

bool writeArchive(const std::vector<ZipEntry>& members, const std::string& stem,
                  std::ostringstream& report) {
  std::string folder = archiveFolder();
  std::string fileName = stem + ".zip";
  uint64_t inputTotal = 0;
  uint64_t archiveLength = 0;
  std::string error = zipLimitError(members.size(), "", 0, 0);
  if (error.empty()) {
    PendingArchive file;
    std::string openError;
    bool opened = file.open(folder, fileName, openError);
    error = pack(members, opened ? &file : nullptr, openError, inputTotal, archiveLength);
    if (error.empty()) file.commit(error);
  }
  if (!error.empty()) {
    report << "zip failed: " << error;
    return false;
  }
  std::string path = folder + "/" + fileName;
  report << "ARCHIVE WRITTEN\n"
         << "  " << path << "\n"
         << "  " << members.size() << " files, " << inputTotal / 1024 << " KB in, "
         << archiveLength / 1024 << " KB archive\n";
  lastZipPath = path;
  return true;
}

}  // namespace grix
