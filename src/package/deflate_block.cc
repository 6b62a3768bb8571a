// Block deflate on one reused zlib stream.  A stream is set up once per
// worker and reset per block (deflateReset keeps its 256 KiB of state), which
// makes thousands of small members cheap.  The output buffer is sized by
// deflateBound plus the sync marker, so one deflate call always finishes.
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
}

BlockDeflater::~BlockDeflater() {
  if (ready_) deflateEnd(&zs_);
}

bool BlockDeflater::run(const unsigned char* in, size_t length, int flush, std::string& out) {
  // The bound of a whole stream, plus the 5 bytes of a sync flush's empty
  // stored block and a little slack.
  size_t room = deflateBound(&zs_, static_cast<uLong>(length)) + 16;
  out.resize(room);
  zs_.next_in = const_cast<Bytef*>(in);
  zs_.avail_in = static_cast<uInt>(length);  // blocks and whole members stay far below 4 GiB
  zs_.next_out = reinterpret_cast<Bytef*>(out.data());
  zs_.avail_out = static_cast<uInt>(room);
  int rc = deflate(&zs_, flush);
  bool done = flush == Z_FINISH ? rc == Z_STREAM_END : rc == Z_OK && zs_.avail_in == 0 && zs_.avail_out > 0;
  out.resize(room - zs_.avail_out);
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
  return ready_ && length > 0 && deflateReset(&zs_) == Z_OK && run(in, length, Z_FINISH, out) &&
         !out.empty() && out.size() < length;
}

}  // namespace grix
