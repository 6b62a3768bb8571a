// Reading and compressing archive members on worker threads, handed to the
// writer block by block in archive order.  A member is cut into fixed blocks
// of kBlockBytes, each read and deflated on its own (deflate_block.h), so a
// large sheet keeps every worker busy and nothing is ever held whole; the
// fixed cut makes the bytes the same for any number of workers.
#pragma once
#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "package/zip_writer.h"

namespace grix {

// 1 MiB: most KiCad sheets are one block, which libdeflate compresses whole;
// longer members still spread over every worker.
constexpr uint64_t kBlockBytes = 1024 * 1024;

// The number of blocks a member of `size` bytes is cut into (at least one,
// so that an empty member is still opened and checked).
uint64_t blockCount(uint64_t size);

// The processors this process may run on (sched_getaffinity), at least 1.
unsigned usableCores();

// What a file looked like when a block of it was read: every block of a
// member must agree, and with the size the member was planned for.
struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  int64_t mtimeSec = 0, mtimeNsec = 0;
  uint64_t size = 0;
  bool operator==(const FileStamp&) const = default;
};

// One block, read and compressed.
struct PackedBlock {
  std::string error;    // "could not read <name>"; then nothing else is set
  size_t member = 0;    // index into the member list
  bool first = false, last = false;
  uint16_t method = 8;  // 0 only for a one-block member that deflate does not shrink
  uint32_t crc = 0;     // of the block's bytes as read
  uint64_t length = 0;  // bytes read
  std::string data;     // what goes into the archive for this block
  FileStamp stamp;
};

// Runs the blocks of `members` (planned from `sizes`, by stat before
// packing) over `workers` threads and hands them out in order.  At most
// 2 x workers blocks are claimed and not yet handed out, so memory stays
// within a few MiB plus about 5 x workers x kBlockBytes whatever the file
// sizes (per worker: its read buffer, its output buffer and compressor
// states, and two blocks' output waiting for the writer).
class PackPipeline {
 public:
  PackPipeline(const std::vector<ZipEntry>& members, const std::vector<uint64_t>& sizes,
               unsigned workers);
  ~PackPipeline();  // stops the workers (blocks being packed are finished) and joins them
  PackPipeline(const PackPipeline&) = delete;
  PackPipeline& operator=(const PackPipeline&) = delete;

  // The next block in order; blocks until it is packed.  Call at most once per block.
  PackedBlock next();

  // From now on blocks are only opened and checked to be regular files, not
  // read or compressed: once the archive cannot be written, the rest is
  // looked at only to name a member that cannot be read.
  void checkOnly() { checkOnly_ = true; }

 private:
  struct Job {
    size_t member;
    uint64_t block;
  };
  void work();
  PackedBlock pack(const Job& job, class BlockDeflater& deflater, std::vector<unsigned char>& buffer);

  const std::vector<ZipEntry>& members_;
  const std::vector<uint64_t>& sizes_;
  size_t window_;
  std::mutex mutex_;
  std::condition_variable changed_;
  Job cursor_{0, 0};       // the next block to claim
  uint64_t claimed_ = 0;   // blocks claimed by a worker
  uint64_t handedOut_ = 0;  // blocks returned by next()
  bool stop_ = false;
  std::atomic<bool> checkOnly_{false};
  std::deque<PackedBlock> ready_;  // slot claimed_ - handedOut_ ... by sequence, filled when packed
  std::deque<bool> filled_;
  std::vector<std::thread> workers_;
};

}  // namespace grix
