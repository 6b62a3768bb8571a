// Block deflate on one reused zlib stream.  A stream is set up once per
// worker and reset per block (deflateReset keeps its 256 KiB of state), which
// makes thousands of small members cheap.  The output buffer is sized by
// deflateBound plus the sync marker, so one deflate call always finishes.
// libdeflate only compresses whole buffers into a finished stream, and has
// no preset dictionary, so it serves the members that are one block long;
// its output is asked to be shorter than the input, which is what decides
// between deflated and stored.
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

void BlockDeflater::compress(const unsigned char* dict, size_t dictLength, const unsigned char* in,
                             size_t length, bool last, std::string& out) {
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
