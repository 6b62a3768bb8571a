// Members are packed by a few worker threads and handed to the writer in
// order.  Memory stays within the archive's size plus three times the largest
// member plus 16 MiB: every output byte a member holds (the deflate output it
// fills, or its bytes when stored) becomes a byte of the archive, so only the
// inputs and zlib's state of the members being compressed are held against a
// budget of three times the largest member plus 8 MiB; a member starts only
// when its input fits beside those in flight.  Buffers of 1 MiB and more are
// given back to the system as soon as they are freed, so that the threads'
// allocator arenas do not keep what earlier members used.
#include "package/zip_pack.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace grix {

namespace {

constexpr uint64_t kBudgetSlack = 8u << 20;    // beside three times the largest member
constexpr uint64_t kZlibState = 512u << 10;    // zlib's deflate state and slack, per member
constexpr unsigned kMaxWorkers = 8;

// What one member holds beyond its share of the archive while it is
// compressed: its input and zlib's state.
uint64_t memoryFor(uint64_t size) { return size + 1024 + kZlibState; }

uint64_t statSize(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size)
                                                                : 0;
}

// The whole file into `out`, in a buffer of the size fstat gives (grown if
// the file grew).  False when it cannot be opened or a read fails: a member
// cut short by an I/O error must not be packed as if it were whole.
bool readWhole(const std::string& path, std::string& out) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  size_t expected = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? static_cast<size_t>(st.st_size) : 0;
  out.resize(expected + 1);  // one byte more than the file, to see its end without growing
  size_t have = 0;
  for (;;) {
    if (have == out.size()) out.resize(out.size() + std::max<size_t>(out.size() / 2, 65536));
    ssize_t n = ::read(fd, out.data() + have, out.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    have += static_cast<size_t>(n);
  }
  ::close(fd);
  out.resize(have);
  return true;
}

// Sets method, deflated and length of `out` for the bytes in out.bytes.
void compress(PackedMember& out) {
  const std::string& in = out.bytes;
  out.method = 0;
  out.length = in.size();
  if (in.empty()) return;
  z_stream zs{};
  if (deflateInit2(&zs, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return;
  uint64_t room = std::min<uint64_t>(in.size() + in.size() / 2 + 1024, 0xFFFFFFFFu);
  // Left uninitialised: only what deflate writes costs memory.
  std::unique_ptr<unsigned char[]> buffer(new unsigned char[room]);
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  zs.avail_in = static_cast<uInt>(in.size());  // below 4 GiB: checked before
  zs.next_out = buffer.get();
  zs.avail_out = static_cast<uInt>(room);
  int rc = deflate(&zs, Z_FINISH);
  size_t length = room - zs.avail_out;
  deflateEnd(&zs);
  if (rc == Z_STREAM_END && length > 0 && length < in.size()) {
    // An exact copy, so that a member waiting for its turn holds only its
    // data; the input goes first, so that three copies never coexist.
    std::string().swap(out.bytes);
    out.method = 8;
    out.deflated.reset(new unsigned char[length]);
    std::memcpy(out.deflated.get(), buffer.get(), length);
    out.length = length;
  }
}

}  // namespace

PackedMember packMember(const ZipEntry& member, uint64_t statBytes) {
  PackedMember out;
  const std::string& name = member.archiveName;
  out.error = zipLimitError(0, name, statBytes, 0);
  if (!out.error.empty()) return out;
  if (!readWhole(member.diskPath, out.bytes)) {
    out.error = "could not read " + name;
    return out;
  }
  out.size = out.bytes.size();
  out.error = zipLimitError(0, name, out.size, 0);
  if (!out.error.empty()) return out;
  out.crc = crc32Of(out.bytes);
  compress(out);
  return out;
}

PackPipeline::PackPipeline(const std::vector<ZipEntry>& members) : members_(members) {
  crc32Of(std::string());  // builds the shared CRC table before any worker reads it
  ::mallopt(M_MMAP_THRESHOLD, 1 << 20);  // a fixed threshold: large buffers go straight back
  uint64_t largest = 0;
  for (const ZipEntry& m : members) {
    sizes_.push_back(statSize(m.diskPath));
    largest = std::max(largest, sizes_.back());
  }
  budget_ = 3 * largest + kBudgetSlack;
  unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  size_t count = std::min<size_t>({cores, kMaxWorkers, members.size()});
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
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (stop_ || started_ == members_.size()) return;
    // Claim the next member in order, once its worst case fits the budget.
    size_t index = started_;
    uint64_t size = sizes_[index];
    uint64_t need = memoryFor(size);
    changed_.wait(lock, [&] { return stop_ || inFlight_ == 0 || inFlight_ + need <= budget_; });
    if (stop_) return;
    if (started_ != index) continue;  // another worker claimed it meanwhile
    ++started_;
    inFlight_ += need;
    lock.unlock();
    PackedMember packed = packMember(members_[index], size);
    lock.lock();
    inFlight_ -= need;  // what it holds now is its share of the archive
    ready_.emplace(index, std::move(packed));
    changed_.notify_all();
  }
}

PackedMember PackPipeline::next() {
  std::unique_lock<std::mutex> lock(mutex_);
  size_t index = handedOut_++;
  changed_.wait(lock, [&] { return ready_.count(index) > 0; });
  return std::move(ready_.extract(index).mapped());
}

}  // namespace grix
