// Raw deflate of one block of a member, the way parallel gzip joins blocks:
// every block is compressed on its own stream, primed with the 32 KiB of the
// member that precede it, and all but the member's last end on a byte
// boundary with a sync flush, so that the blocks laid end to end are one
// deflate stream.  The bytes depend only on the block's input and its
// dictionary, never on which thread compressed it or when.
#pragma once
#include <libdeflate.h>
#include <zlib.h>

#include <cstddef>
#include <string>

namespace grix {

constexpr size_t kDeflateWindow = 32 * 1024;  // what one block may look back at

// One worker's compressors: a zlib deflate stream (level 6, window bits -15,
// memory level 8, default strategy) for the blocks of long members, reset
// for every block instead of set up anew, and a libdeflate compressor
// (level 5) for members of one block, which it deflates about twice as fast
// as zlib does at level 6, and a little smaller.
class BlockDeflater {
 public:
  BlockDeflater();
  ~BlockDeflater();
  BlockDeflater(const BlockDeflater&) = delete;
  BlockDeflater& operator=(const BlockDeflater&) = delete;

  // Replaces `out` (exactly as long as its data) with the raw deflate data of `in` (`length` bytes),
  // primed with the `dictLength` bytes at `dict` (0 for a member's first
  // block) and ended with Z_FINISH when `last`, otherwise with a sync flush.
  // When zlib cannot be set up or fails, the same input is written as stored
  // deflate blocks instead, which join the same way: the data is always
  // valid, only less compressed.
  void compress(const unsigned char* dict, size_t dictLength, const unsigned char* in,
                size_t length, bool last, std::string& out);

  // Replaces `out` with `in` as a member's whole deflate stream (libdeflate)
  // when that is shorter than `length` (true); false when it is not, or the
  // compressor could not be made, and the member is better stored.
  bool compressWhole(const unsigned char* in, size_t length, std::string& out);

 private:
  bool run(const unsigned char* in, size_t length, int flush, std::string& out);

  std::string scratch_;  // compressed here, then copied to its exact length

  z_stream zs_{};
  bool ready_ = false;
  libdeflate_compressor* whole_ = nullptr;
};

}  // namespace grix
