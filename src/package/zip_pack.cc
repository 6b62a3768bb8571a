// Blocks are claimed in archive order by the workers and handed out in the
// same order through a queue of slots, one per claimed block, filled as each
// finishes.  A worker claims a block only while fewer than 2 x workers are
// claimed and not handed out: that, and one reused read buffer and deflate
// stream per worker, is what bounds memory.  Each block opens its file on
// its own and notes what fstat says of it afterwards, so the writer can tell
// a file that changed between two of its blocks from one read whole.
#include "package/zip_pack.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>
#include <libdeflate.h>

#include <algorithm>
#include <cerrno>

#include "package/deflate_block.h"

namespace grix {

uint64_t blockCount(uint64_t size) { return size == 0 ? 1 : (size + kBlockBytes - 1) / kBlockBytes; }

unsigned usableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return std::max(1u, std::thread::hardware_concurrency());
  return std::max(1, CPU_COUNT(&set));
}

namespace {

// Up to `length` bytes at `offset`; fewer only at the end of the file; -1 on
// a read error.
ssize_t readAt(int fd, unsigned char* to, size_t length, uint64_t offset) {
  size_t have = 0;
  while (have < length) {
    ssize_t n = ::pread(fd, to + have, length - have, static_cast<off_t>(offset + have));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    have += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(have);
}

FileStamp stampOf(const struct stat& st) {
  return {st.st_dev, st.st_ino, st.st_mtim.tv_sec, st.st_mtim.tv_nsec, static_cast<uint64_t>(st.st_size)};
}

}  // namespace

PackPipeline::PackPipeline(const std::vector<ZipEntry>& members, const std::vector<uint64_t>& sizes,
                           unsigned workers)
    : members_(members), sizes_(sizes) {
  uint64_t blocks = 0;
  for (uint64_t size : sizes) blocks += blockCount(size);
  if (workers == 0) workers = usableCores();
  size_t count = static_cast<size_t>(std::min<uint64_t>(workers, blocks));
  window_ = 2 * std::max<size_t>(count, 1);
  for (size_t i = 0; i < count; ++i) workers_.emplace_back([this] { work(); });
}

PackPipeline::~PackPipeline() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  for (auto& t : workers_) t.join();
}

void PackPipeline::work() {
  BlockDeflater deflater;
  std::vector<unsigned char> buffer(kDeflateWindow + kBlockBytes + 1);
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] {
      return stop_ || cursor_.member == members_.size() || claimed_ - handedOut_ < window_;
    });
    if (stop_ || cursor_.member == members_.size()) return;
    Job job = cursor_;
    uint64_t sequence = claimed_++;
    if (job.block + 1 < blockCount(sizes_[job.member]))
      ++cursor_.block;
    else
      cursor_ = {job.member + 1, 0};
    ready_.emplace_back();
    filled_.push_back(false);
    lock.unlock();
    PackedBlock packed = pack(job, deflater, buffer);
    lock.lock();
    size_t slot = static_cast<size_t>(sequence - handedOut_);
    ready_[slot] = std::move(packed);
    filled_[slot] = true;
    changed_.notify_all();
  }
}

PackedBlock PackPipeline::pack(const Job& job, BlockDeflater& deflater,
                               std::vector<unsigned char>& buffer) {
  const ZipEntry& member = members_[job.member];
  const uint64_t size = sizes_[job.member];
  const uint64_t blocks = blockCount(size);
  PackedBlock out;
  out.member = job.member;
  out.first = job.block == 0;
  out.last = job.block + 1 == blocks;
  const uint64_t start = job.block * kBlockBytes;
  const size_t length = static_cast<size_t>(std::min<uint64_t>(kBlockBytes, size - start));
  const size_t dictLength = static_cast<size_t>(std::min<uint64_t>(start, kDeflateWindow));

  // Non-blocking, so that a FIFO put in a member's place fails at once
  // instead of waiting for a writer; a regular file reads as usual.  A
  // member's path is canonical, so a link there was put in meanwhile: it is
  // not followed.
  int fd = ::open(member.diskPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  struct stat before, after;
  if (fd < 0 || ::fstat(fd, &before) != 0 || !S_ISREG(before.st_mode)) {
    if (fd >= 0) ::close(fd);
    out.error = "could not read " + member.archiveName;
    return out;
  }
  if (member.inode != 0 &&
      (before.st_dev != member.device || before.st_ino != member.inode)) {
    ::close(fd);
    out.error = member.archiveName + " changed while it was packed";
    return out;
  }
  if (checkOnly_) {
    out.stamp = stampOf(before);
    ::close(fd);
    return out;
  }
  // The last block asks for one byte more than planned, to see that the
  // file ends where it was planned to.
  size_t want = dictLength + length + (out.last ? 1 : 0);
  ssize_t got = readAt(fd, buffer.data(), want, start - dictLength);
  bool stamped = ::fstat(fd, &after) == 0;
  ::close(fd);
  if (got < 0 || !stamped) {
    out.error = "could not read " + member.archiveName;
    return out;
  }
  out.stamp = stampOf(after);
  if (static_cast<size_t>(got) != dictLength + length || out.stamp.size != size) {
    out.error = member.archiveName + " changed while it was packed";
    return out;
  }
  const unsigned char* in = buffer.data() + dictLength;
  out.length = length;
  // libdeflate's CRC-32 (carry-less multiply where the processor has it) is
  // several times faster than zlib's, the same value.
  out.crc = libdeflate_crc32(0, in, length);
  if (blocks == 1) {
    if (!deflater.compressWhole(in, length, out.data)) {
      out.method = 0;
      out.data.assign(reinterpret_cast<const char*>(in), length);
    }
  } else {
    deflater.compress(buffer.data(), dictLength, in, length, out.last, out.data);
  }
  return out;
}

PackedBlock PackPipeline::next() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return !filled_.empty() && filled_.front(); });
  PackedBlock block = std::move(ready_.front());
  ready_.pop_front();
  filled_.pop_front();
  ++handedOut_;
  changed_.notify_all();
  return block;
}

}  // namespace grix
