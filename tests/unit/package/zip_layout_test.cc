// The archive's bytes: header layout, method choice, CRC, the figures of the
// Archive record and determinism.  Headers are decoded here field by field at the
// fixed offsets of the format, and deflated data is inflated with zlib, so a
// wrong width, order or value in any field shows.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <random>

#include "package/zip_pack.h"
#include "package/zip_writer.h"
#include "test_env.h"

namespace grix {
namespace {

uint32_t get(const std::string& s, size_t at, int width) {
  uint32_t v = 0;
  for (int i = width - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s.at(at + i));
  return v;
}

std::string noise(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(gen());
  return s;
}

std::string sheetText(size_t approxBytes) {
  std::string s = "(kicad_sch\n\t(version 20250114)\n\t(generator \"eeschema\")\n";
  for (int i = 0; s.size() < approxBytes; ++i)
    s += "\t(wire\n\t\t(pts\n\t\t\t(xy " + std::to_string(i * 2.54) + " 50.8) (xy 76.2 " +
         std::to_string(i) + ")\n\t\t)\n\t\t(stroke\n\t\t\t(width 0)\n\t\t\t(type default)\n\t\t)\n\t)\n";
  return s + ")\n";
}

// One member as the archive describes it, with the data from its local entry.
struct Member {
  uint16_t method;
  uint32_t crc, compressed, size, localOffset;
  std::string name, data;
};

// Decodes the end record, then every central header and the local header it
// points to; fails the test on any inconsistency between the two headers.
std::vector<Member> decode(const std::string& zip) {
  std::vector<Member> out;
  EXPECT_GE(zip.size(), 22u);
  if (zip.size() < 22) return out;
  size_t end = zip.size() - 22;
  EXPECT_EQ(get(zip, end, 4), 0x06054B50u);
  EXPECT_EQ(get(zip, end + 4, 4), 0u);  // disk numbers
  uint32_t count = get(zip, end + 8, 2);
  EXPECT_EQ(get(zip, end + 10, 2), count);
  uint32_t centralSize = get(zip, end + 12, 4);
  uint32_t centralAt = get(zip, end + 16, 4);
  EXPECT_EQ(get(zip, end + 20, 2), 0u);
  EXPECT_EQ(centralAt + centralSize, end);
  size_t at = centralAt;
  uint32_t expectedOffset = 0;
  for (uint32_t i = 0; i < count; ++i) {
    Member m;
    EXPECT_EQ(get(zip, at, 4), 0x02014B50u);
    EXPECT_EQ(get(zip, at + 4, 2), 20u);
    EXPECT_EQ(get(zip, at + 6, 2), 20u);
    EXPECT_EQ(get(zip, at + 8, 2), 0x0800u);
    m.method = static_cast<uint16_t>(get(zip, at + 10, 2));
    EXPECT_EQ(get(zip, at + 12, 2), 0u);       // time
    EXPECT_EQ(get(zip, at + 14, 2), 0x0021u);  // date
    m.crc = get(zip, at + 16, 4);
    m.compressed = get(zip, at + 20, 4);
    m.size = get(zip, at + 24, 4);
    uint32_t nameLength = get(zip, at + 28, 2);
    for (int f = 30; f < 42; f += 2) EXPECT_EQ(get(zip, at + f, 2), 0u) << "central field " << f;
    m.localOffset = get(zip, at + 42, 4);
    m.name = zip.substr(at + 46, nameLength);
    at += 46 + nameLength;

    size_t lh = m.localOffset;
    EXPECT_EQ(lh, expectedOffset);  // members lie back to back in order
    EXPECT_EQ(get(zip, lh, 4), 0x04034B50u);
    EXPECT_EQ(get(zip, lh + 4, 2), 20u);
    EXPECT_EQ(get(zip, lh + 6, 2), 0x0800u);
    EXPECT_EQ(get(zip, lh + 8, 2), m.method);
    EXPECT_EQ(get(zip, lh + 10, 2), 0u);
    EXPECT_EQ(get(zip, lh + 12, 2), 0x0021u);
    EXPECT_EQ(get(zip, lh + 14, 4), m.crc);
    EXPECT_EQ(get(zip, lh + 18, 4), m.compressed);
    EXPECT_EQ(get(zip, lh + 22, 4), m.size);
    EXPECT_EQ(get(zip, lh + 26, 2), nameLength);
    EXPECT_EQ(get(zip, lh + 28, 2), 0u);
    EXPECT_EQ(zip.substr(lh + 30, nameLength), m.name);
    m.data = zip.substr(lh + 30 + nameLength, m.compressed);
    expectedOffset = static_cast<uint32_t>(lh + 30 + nameLength + m.compressed);
    out.push_back(m);
  }
  EXPECT_EQ(expectedOffset, centralAt);
  EXPECT_EQ(at, end);
  return out;
}

std::string inflateRaw(const std::string& data, size_t size) {
  z_stream zs{};
  EXPECT_EQ(inflateInit2(&zs, -15), Z_OK);
  std::string out(size, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(size);
  EXPECT_EQ(inflate(&zs, Z_FINISH), Z_STREAM_END);
  EXPECT_EQ(zs.avail_in, 0u);
  out.resize(size - zs.avail_out);
  inflateEnd(&zs);
  return out;
}

class ZipLayout : public ::testing::Test {
 protected:
  void SetUp() override { env.set("TMPDIR", tmp.path()); }

  // Writes each (name, bytes) as a file and packs them into stem.zip on
  // `workers` threads; `archive` describes what was written.
  std::string pack(const std::vector<std::pair<std::string, std::string>>& files,
                   const std::string& stem = "t", unsigned workers = 0) {
    std::vector<ZipEntry> members;
    for (size_t i = 0; i < files.size(); ++i) {
      std::string file = std::to_string(i) + ".member";
      members.push_back({src.write(file, files[i].second), files[i].first});
    }
    Result<Archive> written = writeArchive(members, stem, workers);
    EXPECT_TRUE(written) << written.error();
    archive = written.value_or(Archive{});
    return grixtest::slurp(archiveFolder() + "/" + stem + ".zip");
  }

  grixtest::TempDir tmp, src;
  grixtest::ScopedEnv env;
  Archive archive;
};

TEST(ZipBytes, LittleEndianHelpers) {
  std::string s;
  put16(s, 0x0800);
  put32(s, 0x04034B50);
  put16(s, 0xFFFF);
  EXPECT_EQ(s, std::string("\x00\x08\x50\x4B\x03\x04\xFF\xFF", 8));
}

TEST(ZipBytes, CrcMatchesTheZipCrc) {
  EXPECT_EQ(crc32Of(""), 0u);
  EXPECT_EQ(crc32Of("123456789"), 0xCBF43926u);  // the published check value
  std::string big = noise(100000, 7);
  EXPECT_EQ(crc32Of(big),
            crc32(0, reinterpret_cast<const Bytef*>(big.data()), static_cast<uInt>(big.size())));
}

TEST_F(ZipLayout, EmptyMemberArchiveIsExactly120Bytes) {
  std::string zip = pack({{"x.kicad_pro", ""}}, "empty");
  ASSERT_EQ(zip.size(), 120u);
  auto members = decode(zip);
  ASSERT_EQ(members.size(), 1u);
  EXPECT_EQ(members[0].name, "x.kicad_pro");
  EXPECT_EQ(members[0].method, 0);
  EXPECT_EQ(members[0].crc, 0u);
  EXPECT_EQ(members[0].compressed, 0u);
  EXPECT_EQ(members[0].size, 0u);
  EXPECT_EQ(archive.path, tmp.path() + "/quorvane/empty.zip");
  EXPECT_EQ(archive.members, 1u);
  EXPECT_EQ(archive.bytesIn, 0u);
  EXPECT_EQ(archive.bytesOut, 120u);
}

TEST_F(ZipLayout, MethodFollowsWhatDeflateSaves) {
  struct Case {
    const char* name;
    std::string bytes;
    uint16_t method;
  };
  const Case cases[] = {
      {"tiny.kicad_dru", "(rules)", 0},                // deflate cannot shrink a few bytes
      {"noise.kicad_sch", noise(5000, 1), 0},          // nor random bytes
      {"sheet.kicad_sch", sheetText(20000), 8},        // schematic text shrinks
      {"sub/deep name.kicad_sch", sheetText(3000), 8},  // folder and blank kept in the name
  };
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& c : cases) files.push_back({c.name, c.bytes});
  auto members = decode(pack(files));
  ASSERT_EQ(members.size(), std::size(cases));
  for (size_t i = 0; i < members.size(); ++i) {
    const Member& m = members[i];
    SCOPED_TRACE(m.name);
    EXPECT_EQ(m.name, cases[i].name);
    EXPECT_EQ(m.method, cases[i].method);
    EXPECT_EQ(m.size, cases[i].bytes.size());
    EXPECT_EQ(m.crc, crc32Of(cases[i].bytes));
    if (m.method == 0) {
      EXPECT_EQ(m.data, cases[i].bytes);
    } else {
      EXPECT_LT(m.compressed, m.size);
      EXPECT_EQ(inflateRaw(m.data, m.size), cases[i].bytes);
    }
  }
}

TEST_F(ZipLayout, ArchiveRecordCountsBytesInAndOut) {
  // One stored member named "a" of S bytes makes an archive of 100 + S bytes.
  struct Case {
    std::vector<size_t> sizes;
    uint64_t in, out;
  };
  const Case cases[] = {
      {{923}, 923, 1023},
      {{1024, 1023}, 2047, 2225},
      {{0, 5, 0}, 5, 261},
  };
  for (const auto& c : cases) {
    std::vector<std::pair<std::string, std::string>> files;
    for (size_t i = 0; i < c.sizes.size(); ++i)
      files.push_back({std::string(1, static_cast<char>('a' + i)), noise(c.sizes[i], 3)});
    std::string zip = pack(files, "kb");
    SCOPED_TRACE(c.in);
    EXPECT_EQ(zip.size(), c.out);
    EXPECT_EQ(archive.members, c.sizes.size());
    EXPECT_EQ(archive.bytesIn, c.in);
    EXPECT_EQ(archive.bytesOut, c.out);
  }
}

TEST_F(ZipLayout, SameFilesGiveSameBytes) {
  std::vector<std::pair<std::string, std::string>> files = {
      {"p.kicad_sch", sheetText(40000)}, {"p.kicad_pro", "{}\n"}, {"p.kicad_dru", ""}};
  std::string first = pack(files, "again");
  std::string second = pack(files, "again");
  EXPECT_EQ(first, second);
  EXPECT_EQ(decode(first).size(), 3u);
}

TEST_F(ZipLayout, ParallelPackingKeepsOrderAndBytes) {
  // Sizes from empty to a few MiB, compressible and not, so that members
  // finish out of order and the memory budget holds some back.
  std::mt19937 gen(11);
  std::vector<std::pair<std::string, std::string>> files;
  for (int i = 0; i < 300; ++i) {
    size_t size = i == 40 ? 3u << 20 : gen() % 150000;
    std::string name = std::to_string(i);
    name = "sheets/s" + name + ".kicad_sch";
    files.push_back({name, i % 3 == 0 ? noise(size, static_cast<unsigned>(i)) : sheetText(size)});
  }
  auto members = decode(pack(files, "order"));
  ASSERT_EQ(members.size(), files.size());
  for (size_t i = 0; i < members.size(); ++i) {
    SCOPED_TRACE(files[i].first);
    const Member& m = members[i];
    ASSERT_EQ(m.name, files[i].first);
    ASSERT_EQ(m.crc, crc32Of(files[i].second));
    ASSERT_EQ(m.method == 8 ? inflateRaw(m.data, m.size) : m.data, files[i].second);
  }
}

TEST_F(ZipLayout, SameBytesForAnyNumberOfWorkers) {
  // Members of one block and of many, at the block edges, compressible and
  // not: the blocks are joined into one deflate stream per member whatever
  // the number of workers.
  const size_t block = kBlockBytes;
  const std::vector<std::pair<std::string, std::string>> files = {
      {"big.kicad_sch", sheetText(10 * block + 12345)},
      {"empty.kicad_dru", ""},
      {"noise.kicad_sch", noise(3 * block + 7, 5)},
      {"edge.kicad_sch", sheetText(block).substr(0, block)},
      {"edge1.kicad_sch", sheetText(block + 1).substr(0, block + 1)},
      {"small.kicad_pro", "{}\n"},
  };
  std::string first = pack(files, "det", 1);
  for (unsigned workers : {2u, 3u, 8u}) EXPECT_EQ(pack(files, "det", workers), first) << workers;

  auto members = decode(first);
  ASSERT_EQ(members.size(), files.size());
  for (size_t i = 0; i < members.size(); ++i) {
    SCOPED_TRACE(files[i].first);
    const Member& m = members[i];
    EXPECT_EQ(m.size, files[i].second.size());
    EXPECT_EQ(m.crc, crc32Of(files[i].second));
    EXPECT_EQ(m.method == 8 ? inflateRaw(m.data, m.size) : m.data, files[i].second);
  }
  EXPECT_EQ(members[0].method, 8);
  EXPECT_LT(members[0].compressed, members[0].size / 4);
  // Several blocks of noise stay deflated (deflate falls back to stored
  // blocks of its own), within 0.1 % of the input.
  EXPECT_EQ(members[2].method, 8);
  EXPECT_LT(members[2].compressed, members[2].size + members[2].size / 1000);
}

TEST(ZipPipeline, FileThatIsNotThePlannedSizeIsRefused) {
  grixtest::TempDir src;
  struct Case {
    size_t actual, planned;
  };
  const Case cases[] = {
      {1000, 999},                           // grew, one block
      {1000, 1001},                          // shrank, one block
      {3 * kBlockBytes, 3 * kBlockBytes - 1},  // grew, last block
      {3 * kBlockBytes, 3 * kBlockBytes + 1},  // shrank, last block short
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.planned);
    std::vector<ZipEntry> members = {{src.write("s.kicad_sch", noise(c.actual, 2)), "s.kicad_sch"}};
    std::vector<uint64_t> sizes = {c.planned};
    PackPipeline pipeline(members, sizes, 2);
    std::string error;
    for (uint64_t b = 0; b < blockCount(c.planned) && error.empty(); ++b) error = pipeline.next().error;
    EXPECT_EQ(error, "s.kicad_sch changed while it was packed");
  }
}

TEST(ZipNames, Utf8FlagOnlyForWellFormedUtf8) {
  struct Case {
    std::string name;
    bool utf8;
  };
  const Case cases[] = {
      {"plain/ascii.kicad_sch", true},
      {"gr\xC3\xB6\xC3\x9F" "e.kicad_sch", true},  // größe
      {"\xE2\x82\xAC \xF0\x9F\x94\x8C", true},      // euro sign, plug
      {"lat\xE9n.kicad_sch", false},                // Latin-1
      {"cut\xC3", false},                           // sequence cut short
      {"\xC0\xAF", false},                          // overlong "/"
      {"\xED\xA0\x80", false},                      // surrogate
      {"\xF4\x90\x80\x80", false},                  // above U+10FFFF
      {"\x80", false},                              // lone continuation byte
  };
  for (const auto& c : cases) EXPECT_EQ(isUtf8(c.name), c.utf8) << c.name;
}

TEST_F(ZipLayout, EmptyStemGivesDotZip) {
  pack({{"x.kicad_sch", "(kicad_sch)"}}, "");
  EXPECT_EQ(archive.path, tmp.path() + "/quorvane/.zip");
  EXPECT_EQ(decode(grixtest::slurp(archive.path)).size(), 1u);
}

TEST_F(ZipLayout, MostMembersTheCountFieldHolds) {
  std::string empty = src.write("empty", "");
  std::vector<ZipEntry> members;
  for (uint64_t i = 0; i < kZipMaxMembers; ++i) members.push_back({empty, std::to_string(i)});
  Result<Archive> written = writeArchive(members, "many");
  ASSERT_TRUE(written) << written.error();
  std::string zip = grixtest::slurp(written->path);
  EXPECT_EQ(get(zip, zip.size() - 22 + 8, 2), 0xFFFFu);
  // An independent reader agrees that the archive is whole.
  std::string cmd = "unzip -tqq '" + written->path + "' >/dev/null 2>&1";
  EXPECT_EQ(std::system(cmd.c_str()), 0);

  members.push_back({empty, "one too many"});
  Result<Archive> refused = writeArchive(members, "many");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "too many files for a zip archive: 65536 (at most 65535)");
  EXPECT_EQ(grixtest::slurp(written->path), zip);  // the earlier archive stays
}

}  // namespace
}  // namespace grix
