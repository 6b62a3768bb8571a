// Blocks deflated one by one must join into one valid deflate stream, for
// every way the block before ends (the number of bits left in its last byte
// varies with the data), which zlib's inflate checks here.
#include "package/deflate_block.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

namespace grix {
namespace {

// `compressed` inflated as one raw stream; empty unless it ends exactly
// at the end of the data.
std::string inflated(const std::string& compressed, size_t expected) {
  z_stream zs{};
  if (inflateInit2(&zs, -15) != Z_OK) return "";
  std::string out(expected + 1, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  zs.avail_in = static_cast<uInt>(compressed.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  int rc = inflate(&zs, Z_FINISH);
  bool whole = rc == Z_STREAM_END && zs.avail_in == 0;
  out.resize(out.size() - zs.avail_out);
  inflateEnd(&zs);
  return whole ? out : "";
}

// Text like a schematic's, with runs of random bytes, so that blocks end at
// all sorts of bit positions and some are better stored.
std::string sample(std::mt19937& rng, size_t length) {
  static const std::vector<std::string> words = {"(wire (pts (xy ", ") (xy ", "))\n", "(uuid \"", "\")\n",
                                                 "(property \"Value\" \"10k\"", "(at 50.8 ", "0 0)\n"};
  std::string text;
  while (text.size() < length) {
    if (rng() % 9 == 0) {
      for (int i = rng() % 300; i > 0; --i) text += static_cast<char>(rng());
    } else {
      text += words[rng() % words.size()] + std::to_string(rng() % 100000);
    }
  }
  text.resize(length);
  return text;
}

TEST(BlockDeflater, BlocksJoinIntoOneStream) {
  std::mt19937 rng(7);
  BlockDeflater deflater;
  for (int round = 0; round < 120; ++round) {
    const size_t length = 1 + rng() % (round < 60 ? 3000 : 200000);
    const std::string input = sample(rng, length);
    const auto* bytes = reinterpret_cast<const unsigned char*>(input.data());
    std::string joined, block;
    for (size_t at = 0; at < length;) {
      size_t n = std::min<size_t>(length - at, 1 + rng() % (length / 2 + 1));
      size_t dict = std::min<size_t>(at, kDeflateWindow);
      deflater.compress(bytes + at - dict, dict, bytes + at, n, at + n == length, block);
      joined += block;
      at += n;
    }
    EXPECT_EQ(inflated(joined, length), input) << "round " << round << ", " << length << " bytes";
  }
}

}  // namespace
}  // namespace grix
