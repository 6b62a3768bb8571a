// Reading and compressing archive members, on several threads, handed to the
// writer in member order.  Compression is the slow part of packaging and the
// members are independent, so they are deflated in parallel; each member is
// compressed on its own with the same settings, which keeps the bytes the
// same whatever the number of threads or their timing.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "package/zip_writer.h"

namespace grix {

// One member read, checked and compressed, ready to be written.
struct PackedMember {
  std::string error;  // "could not read <name>" or a zipLimitError text; then nothing else is set
  uint16_t method = 0;                          // 0 stored, 8 deflated
  uint32_t crc = 0;                             // of the bytes as read
  uint64_t size = 0;                            // bytes read
  std::string bytes;                            // the bytes as read, kept only when stored
  std::unique_ptr<unsigned char[]> deflated;    // the raw deflate stream when deflated
  size_t length = 0;                            // bytes to store
  const void* data() const { return deflated ? static_cast<const void*>(deflated.get()) : bytes.data(); }
};

// Reads `member` (refusing, before reading, a file that stat says is
// `statBytes` >= 4 GiB long; failing with "could not read" when it cannot be
// opened or a read fails), checks it against the zip limits, takes its
// CRC and compresses it: raw deflate at level 6 in one Z_FINISH call into
// S + S/2 + 1024 bytes, used only when that call ends the stream with fewer
// than S bytes; otherwise the bytes are stored.
PackedMember packMember(const ZipEntry& member, uint64_t statBytes);

// Runs packMember over `members` on worker threads and hands the results out
// in member order.  Members start in order, and only while the inputs and
// zlib states of those being compressed stay within three times the largest
// member plus 8 MiB; what a packed member holds afterwards is its share of
// the archive.  Peak memory is thus at most the archive's size plus three
// times the largest member plus a few MiB.
class PackPipeline {
 public:
  explicit PackPipeline(const std::vector<ZipEntry>& members);
  ~PackPipeline();  // stops the workers (members being packed are finished) and joins them
  PackPipeline(const PackPipeline&) = delete;
  PackPipeline& operator=(const PackPipeline&) = delete;

  // The next member in order; blocks until it is packed.  Call at most once per member.
  PackedMember next();

 private:
  void work();

  const std::vector<ZipEntry>& members_;
  std::vector<uint64_t> sizes_;  // by stat, before packing; 0 when unknown
  uint64_t budget_ = 0;          // bytes the members in flight may need together
  std::mutex mutex_;
  std::condition_variable changed_;
  size_t started_ = 0;    // members claimed by a worker
  size_t handedOut_ = 0;  // members returned by next()
  uint64_t inFlight_ = 0;  // budget held by the members being compressed
  bool stop_ = false;
  std::unordered_map<size_t, PackedMember> ready_;  // packed, by index, until handed out
  std::vector<std::thread> workers_;
};

}  // namespace grix
