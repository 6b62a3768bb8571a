// Block deflate with libdeflate, whose output is always a finished stream:
// to let the next block follow, its last block's final bit is cleared and an
// empty stored block brings it to a byte boundary, both found by inflating
// the block's output (gzjoin's way), which costs a fraction of compressing
// it.  The fallback is one reused zlib stream per worker, reset per block
// (deflateReset keeps its 256 KiB of state); its output buffer is sized by
// deflateBound plus the sync marker, so one deflate call always finishes.
// For a member of one block libdeflate's output is asked to be shorter than
// the input, which is what decides between deflated and stored.
#include "package/deflate_block.h"

#include <algorithm>
#include <climits>

namespace grix {

namespace {

// `in` as stored deflate blocks (at most 65,535 bytes each, the last one
// marked final when `last`), appended to `out`.  Stored blocks start on a
// byte boundary and end on one, so they join compressed blocks as is.
void storeBlocks(const unsigned char* in, size_t length, bool last, std::string& out) {
  size_t at = 0;
  do {
    size_t n = std::min<size_t>(length - at, 0xFFFF);
    bool final = last && at + n == length;
    out += static_cast<char>(final ? 1 : 0);  // BFINAL, BTYPE 00
    out += static_cast<char>(n & 0xFF);
    out += static_cast<char>(n >> 8);
    out += static_cast<char>(~n & 0xFF);
    out += static_cast<char>((~n >> 8) & 0xFF);
    out.append(reinterpret_cast<const char*>(in) + at, n);
    at += n;
  } while (at < length);
}

}  // namespace

BlockDeflater::BlockDeflater() {
  ready_ = deflateInit2(&zs_, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
  whole_ = libdeflate_alloc_compressor(5);
}

BlockDeflater::~BlockDeflater() {
  if (ready_) deflateEnd(&zs_);
  if (inflating_) inflateEnd(&inflate_);
  if (whole_ != nullptr) libdeflate_free_compressor(whole_);
}

bool BlockDeflater::run(const unsigned char* in, size_t length, int flush, std::string& out) {
  // The bound of a whole stream, plus the 5 bytes of a sync flush's empty
  // stored block and a little slack.
  size_t room = deflateBound(&zs_, static_cast<uLong>(length)) + 16;
  if (scratch_.size() < room) scratch_.resize(room);
  zs_.next_in = const_cast<Bytef*>(in);
  zs_.avail_in = static_cast<uInt>(length);  // blocks stay far below 4 GiB
  zs_.next_out = reinterpret_cast<Bytef*>(scratch_.data());
  zs_.avail_out = static_cast<uInt>(room);
  int rc = deflate(&zs_, flush);
  bool done = flush == Z_FINISH ? rc == Z_STREAM_END : rc == Z_OK && zs_.avail_in == 0 && zs_.avail_out > 0;
  if (done) out.assign(scratch_.data(), room - zs_.avail_out);
  return done;
}

// Turns the complete raw deflate stream `seg` into one that goes on: the
// final-block bit of its last block is cleared, found by inflating it with
// Z_BLOCK, which stops at every block boundary, and the stream is brought to
// a byte boundary with an empty stored block after its last end-of-block
// code, as zlib's gzjoin does.  False when `seg` does not inflate.
bool BlockDeflater::makeJoinable(std::string& seg) {
  if (!inflating_ && inflateInit2(&inflate_, -15) != Z_OK) return false;
  inflating_ = true;
  if (inflateReset(&inflate_) != Z_OK || seg.empty()) return false;
  auto* bytes = reinterpret_cast<unsigned char*>(seg.data());
  inflate_.next_in = bytes;
  inflate_.avail_in = static_cast<uInt>(seg.size());
  bool last = (bytes[0] & 1) != 0;
  if (last) bytes[0] &= static_cast<unsigned char>(~1u);
  unsigned char junk[16384];  // the output is not needed, only where blocks end
  for (;;) {
    inflate_.next_out = junk;
    inflate_.avail_out = sizeof junk;
    int rc = inflate(&inflate_, Z_BLOCK);
    // The end: either the last block was read as last (its bit was cleared in
    // a byte inflate had already taken), or as not last, which stops here.
    if (rc == Z_STREAM_END) break;
    if (rc != Z_OK) return false;
    if ((inflate_.data_type & 128) == 0) continue;  // inside a block
    if (last) break;
    // The next block's header starts with its final-block bit.
    unsigned unused = static_cast<unsigned>(inflate_.data_type & 7);
    size_t used = static_cast<size_t>(inflate_.next_in - bytes);
    if (unused != 0) {
      unsigned bit = 0x100u >> unused;
      last = (bytes[used - 1] & bit) != 0;
      bytes[used - 1] &= static_cast<unsigned char>(~bit);
    } else {
      if (used == seg.size()) return false;
      last = (bytes[used] & 1) != 0;
      bytes[used] &= static_cast<unsigned char>(~1u);
    }
  }
  if (!last || inflate_.avail_in != 0) return false;
  // An empty stored block: three header bits, zero, in the unused bits of
  // the last byte (or the next byte when fewer than three are left), then
  // LEN 0 and NLEN 0xFFFF from the next byte boundary.
  unsigned unused = static_cast<unsigned>(inflate_.data_type & 7);
  if (unused != 0) {
    bytes[seg.size() - 1] &= static_cast<unsigned char>((0x100u >> unused) - 1);
    if (unused < 3) seg += '\0';
    seg.append("\0\0\xff\xff", 4);
  }
  return true;
}

void BlockDeflater::compress(const unsigned char* dict, size_t dictLength, const unsigned char* in,
                             size_t length, bool last, std::string& out) {
  // libdeflate, about twice as fast as zlib at level 6, on the block alone.
  if (whole_ != nullptr) {
    size_t room = libdeflate_deflate_compress_bound(whole_, length);
    if (scratch_.size() < room) scratch_.resize(room);
    size_t n = libdeflate_deflate_compress(whole_, in, length, scratch_.data(), room);
    if (n > 0) {
      out.assign(scratch_.data(), n);
      if (last || makeJoinable(out)) return;
    }
  }
  if (ready_ && deflateReset(&zs_) == Z_OK &&
      (dictLength == 0 || deflateSetDictionary(&zs_, dict, static_cast<uInt>(dictLength)) == Z_OK) &&
      run(in, length, last ? Z_FINISH : Z_SYNC_FLUSH, out))
    return;
  out.clear();
  storeBlocks(in, length, last, out);
}

bool BlockDeflater::compressWhole(const unsigned char* in, size_t length, std::string& out) {
  if (whole_ == nullptr || length < 2) return false;
  if (scratch_.size() < length - 1) scratch_.resize(length - 1);
  size_t n = libdeflate_deflate_compress(whole_, in, length, scratch_.data(), length - 1);
  if (n == 0) return false;  // not shorter than the input
  out.assign(scratch_.data(), n);
  return true;
}

}  // namespace grix
