// Members are packed by a few worker threads and handed to the writer in
// order.  The memory of the members in flight is bounded by a budget so that
// packing a project with a few huge files needs about what packing them one
// by one would: a member starts only when its worst case fits beside those
// already in flight, or when it would be alone.
#include "package/zip_pack.h"

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>

#include "foundation/helpers.h"

namespace grix {

namespace {

constexpr uint64_t kBudget = 64u << 20;         // bytes of members in flight beside one another
constexpr uint64_t kZlibState = 512u << 10;    // zlib's deflate state and slack, per member
constexpr unsigned kMaxWorkers = 8;

// The worst case one member holds while it is packed: its bytes (twice,
// while readFile grows its buffer), then its bytes and the output area.
uint64_t memoryFor(uint64_t size) { return size * 2 + size / 2 + 1024 + kZlibState; }

// Sets method, deflated and length of `out` for the bytes in out.bytes.
void compress(PackedMember& out) {
  const std::string& in = out.bytes;
  out.method = 0;
  out.length = in.size();
  if (in.empty()) return;
  z_stream zs{};
  if (deflateInit2_(&zs, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY, ZLIB_VERSION,
                    static_cast<int>(sizeof(z_stream))) != Z_OK)
    return;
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
    out.method = 8;
    out.deflated = std::move(buffer);
    out.length = length;
    std::string().swap(out.bytes);
  }
}

}  // namespace

PackedMember packMember(const ZipEntry& member, uint64_t statBytes) {
  PackedMember out;
  const std::string& name = member.archiveName;
  out.error = zipLimitError(0, name, statBytes, 0);
  if (!out.error.empty()) return out;
  if (!readFile(member.diskPath, out.bytes)) {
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
    struct stat st;
    uint64_t size = ::stat(members_[index].diskPath.c_str(), &st) == 0 && S_ISREG(st.st_mode)
                        ? static_cast<uint64_t>(st.st_size)
                        : 0;
    uint64_t need = memoryFor(size);
    changed_.wait(lock, [&] { return stop_ || inFlight_ == 0 || inFlight_ + need <= kBudget; });
    if (stop_) return;
    if (started_ != index) continue;  // another worker claimed it meanwhile
    ++started_;
    inFlight_ += need;
    lock.unlock();
    PackedMember packed = packMember(members_[index], size);
    lock.lock();
    ready_.emplace(index, std::make_pair(std::move(packed), need));
    changed_.notify_all();
  }
}

PackedMember PackPipeline::next() {
  std::unique_lock<std::mutex> lock(mutex_);
  inFlight_ -= heldByCaller_;  // the caller is done with the member handed out last
  heldByCaller_ = 0;
  changed_.notify_all();
  size_t index = handedOut_++;
  changed_.wait(lock, [&] { return ready_.count(index) > 0; });
  auto node = ready_.extract(index);
  heldByCaller_ = node.mapped().second;
  return std::move(node.mapped().first);
}

}  // namespace grix
