// Raw deflate of one block of a member, compressed on its own and made to
// join the next: all but the member's last block lose their final-block bit
// and end on a byte boundary, so that the blocks laid end to end are one
// deflate stream.  libdeflate compresses each block alone, about twice as
// fast as zlib at level 6 and a little smaller; zlib, primed with the 32 KiB
// before the block and ended with a sync flush, is only the fallback.  The
// bytes depend only on the block's input (and that dictionary), never on
// which thread compressed it or when.
#pragma once
#include <libdeflate.h>
#include <zlib.h>

#include <cstddef>
#include <string>

namespace grix {

constexpr size_t kDeflateWindow = 32 * 1024;  // what one block may look back at

// One worker's compressors: a libdeflate compressor (level 5) for every
// block, a zlib inflate stream that finds where the blocks of its output end,
// and a zlib deflate stream (level 6, window bits -15, memory level 8,
// default strategy) for when libdeflate fails; the zlib streams are reset for
// every block instead of set up anew.
class BlockDeflater {
 public:
  BlockDeflater();
  ~BlockDeflater();
  BlockDeflater(const BlockDeflater&) = delete;
  BlockDeflater& operator=(const BlockDeflater&) = delete;

  // Replaces `out` (exactly as long as its data) with the raw deflate data of `in` (`length` bytes),
  // ended as the final block when `last`, otherwise so that the next block
  // joins it.  When libdeflate fails, zlib is primed with the `dictLength`
  // bytes at `dict` (0 for a member's first block); when that fails too, the
  // same input is written as stored deflate blocks, which join the same way:
  // the data is always valid, only less compressed.
  void compress(const unsigned char* dict, size_t dictLength, const unsigned char* in,
                size_t length, bool last, std::string& out);

  // Replaces `out` with `in` as a member's whole deflate stream (libdeflate)
  // when that is shorter than `length` (true); false when it is not, or the
  // compressor could not be made, and the member is better stored.
  bool compressWhole(const unsigned char* in, size_t length, std::string& out);

 private:
  bool run(const unsigned char* in, size_t length, int flush, std::string& out);
  bool makeJoinable(std::string& seg);

  std::string scratch_;  // compressed here, then copied to its exact length

  z_stream zs_{};
  bool ready_ = false;
  libdeflate_compressor* whole_ = nullptr;
  z_stream inflate_{};  // finds where the blocks of libdeflate's output end
  bool inflating_ = false;
};

}  // namespace grix
