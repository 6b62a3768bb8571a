// The protobuf wire primitives byte for byte, and the captured KiCad 9 replies
// read by the API client's own readers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kicad/api_client.h"
#include "kicad/protobuf_wire.h"
#include "hex.h"
#include "test_env.h"

namespace grix {
namespace {

std::string bytes(std::initializer_list<int> list) {
  std::string out;
  for (int b : list) out.push_back(static_cast<char>(b));
  return out;
}

TEST(Wire, PutVarint) {
  struct Case {
    uint64_t value;
    std::string want;
  };
  const Case cases[] = {
      {0, bytes({0x00})},
      {1, bytes({0x01})},
      {127, bytes({0x7F})},
      {128, bytes({0x80, 0x01})},
      {300, bytes({0xAC, 0x02})},
      {16383, bytes({0xFF, 0x7F})},
      {16384, bytes({0x80, 0x80, 0x01})},
      {UINT64_MAX, bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    std::string out = "x";  // appends, keeps what was there
    putVarint(out, c.value);
    EXPECT_EQ(grixtest::toHex(out), grixtest::toHex("x" + c.want));
  }
}

TEST(Wire, PutBytes) {
  struct Case {
    int field;
    std::string payload;
    std::string want;
  };
  const std::string big(200, '\0');  // embedded NULs, two-byte length
  const Case cases[] = {
      {1, "", bytes({0x0A, 0x00})},
      {2, "grix", bytes({0x12, 0x04}) + "grix"},
      {16, "a", bytes({0x82, 0x01, 0x01}) + "a"},
      {3, big, bytes({0x1A, 0xC8, 0x01}) + big},
      // field * 8 is computed in 64 bits: the largest field number still fits
      {INT32_MAX, "", bytes({0xFA, 0xFF, 0xFF, 0xFF, 0x3F, 0x00})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    std::string out;
    putBytes(out, c.field, c.payload);
    EXPECT_EQ(grixtest::toHex(out), grixtest::toHex(c.want));
  }
}

struct Field {
  int field;
  int wireType;
  std::string value;
  bool operator==(const Field&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Field& f) {
  return os << "{" << f.field << ", " << f.wireType << ", " << grixtest::toHex(f.value) << "}";
}

// Every field the reader delivers until its first false.  The input is
// copied into a buffer of exactly its size so that the sanitizer build sees
// any read past the end.
std::vector<Field> walk(const std::string& message) {
  std::vector<unsigned char> buf(message.begin(), message.end());
  Reader r{buf.data(), buf.data() + buf.size()};
  std::vector<Field> out;
  Field f{-7, -7, "stale"};
  while (r.next(f.field, f.wireType, f.value)) {
    out.push_back(f);
    EXPECT_LE(r.pos, r.end);
  }
  return out;
}

TEST(Wire, ReaderWalks) {
  const std::string ten80 = std::string(9, '\x80');
  struct Case {
    const char* name;
    std::string message;
    std::vector<Field> want;
  };
  const Case cases[] = {
      {"empty", "", {}},
      {"varint 150", bytes({0x08, 0x96, 0x01}), {{1, 0, "\x96"}}},
      {"varint keeps low byte", bytes({0x08, 0xAC, 0x02}), {{1, 0, "\x2C"}}},
      {"varint of ten bytes", bytes({0x08}) + ten80 + bytes({0x01}), {{1, 0, std::string(1, '\0')}}},
      {"varint of eleven bytes", bytes({0x08}) + ten80 + bytes({0x80, 0x01}), {}},
      {"truncated varint value", bytes({0x08, 0x80}), {}},
      {"truncated key", bytes({0x08, 0x01, 0x88}), {{1, 0, "\x01"}}},
      {"key of ten bytes ending the walk at the tenth", ten80 + bytes({0x80, 0x01}), {}},
      {"length past end", bytes({0x0A, 0x05, 'a', 'b'}), {}},
      {"length equal to the rest", bytes({0x0A, 0x02, 'a', 'b'}), {{1, 2, "ab"}}},
      {"empty bytes", bytes({0x0A, 0x00}), {{1, 2, ""}}},
      {"embedded NUL", bytes({0x0A, 0x03, 'a', 0x00, 'b'}), {{1, 2, std::string("a\0b", 3)}}},
      {"huge length", bytes({0x0A, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}), {}},
      {"truncated length", bytes({0x0A, 0x80}), {}},
      {"field 0", bytes({0x00}), {}},
      {"field 0 after a field", bytes({0x08, 0x01, 0x02, 0x00}), {{1, 0, "\x01"}}},
      {"wire type 3", bytes({0x0B}), {}},
      {"wire type 4", bytes({0x0C}), {}},
      {"wire type 6", bytes({0x0E}), {}},
      {"wire type 7", bytes({0x0F}), {}},
      {"fixed64", bytes({0x11, 1, 2, 3, 4, 5, 6, 7, 8, 0x08, 0x02}), {{2, 1, ""}, {1, 0, "\x02"}}},
      {"fixed64 short", bytes({0x11, 1, 2, 3, 4, 5, 6, 7}), {}},
      {"fixed32", bytes({0x15, 1, 2, 3, 4}), {{2, 5, ""}}},
      {"fixed32 short", bytes({0x15, 1, 2, 3}), {}},
      {"group stops the walk", bytes({0x08, 0x01, 0x0B, 0x10, 0x02}), {{1, 0, "\x01"}}},
      // The field number is the key shifted right by three, kept in 32 bits:
      // 2^32 truncates to 0 (refused), 2^32 + 5 to 5.
      {"field 2^32 is field 0", bytes({0x80, 0x80, 0x80, 0x80, 0x80, 0x02, 0x00}), {}},
      {"field 2^32+5 is field 5", bytes({0xA8, 0x80, 0x80, 0x80, 0x80, 0x02, 0x07}), {{5, 0, "\x07"}}},
      {"largest field number", bytes({0xF8, 0xFF, 0xFF, 0xFF, 0x0F, 0x2A}), {{0x1FFFFFFF, 0, "\x2A"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(walk(c.message), c.want);
  }
}

TEST(Wire, ReaderOverStringStopsAtItsSize) {
  const std::string buf = bytes({0x0A, 0x01, 'a', 0x0A, 0x01, 'b'});
  const std::string first = buf.substr(0, 3);
  Reader only = Reader::over(first);
  int field = 0, type = 0;
  std::string value;
  ASSERT_TRUE(only.next(field, type, value));
  EXPECT_EQ(value, "a");
  EXPECT_FALSE(only.next(field, type, value));
}

// What the API client's readers take from a reply envelope and, for
// GetOpenDocuments, from the command's reply.
struct Reply {
  int status = -99;
  std::string error = "stale";
  std::string payload = "stale";
  std::string document = "stale";
  std::string fileName = "stale";
};

Reply readCaptured(const std::string& envelope) {
  Reply out;
  grix::ApiReply reply = grix::readReply(envelope);
  out.status = reply.status;
  out.error = reply.errorMessage;
  out.payload = reply.payload;
  grix::OpenDocument document = grix::readOpenDocuments(out.payload);
  out.document = document.specifier;
  out.fileName = document.fileName;
  return out;
}

TEST(Wire, CapturedKiCadReplies) {
  struct Case {
    const char* file;
    int status;
    std::string error;
    std::string fileName;
  };
  const Case cases[] = {
      {"get-open-documents.reply.bin", 1, "", "complex_hierarchy.kicad_sch"},
      {"save-document.reply.bin", 5,
       "no handler available for request of type kiapi.common.commands.SaveDocument", ""},
      {"token-mismatch.reply.bin", 6,
       "the provided kicad_token did not match this KiCad instance's token", ""},
      {"get-open-documents-pcb-unhandled.reply.bin", 5,
       "no handler available for request of type kiapi.common.commands.GetOpenDocuments", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string bin = grixtest::slurp(grixtest::kicadFixture(c.file));
    ASSERT_FALSE(bin.empty());
    Reply r = readCaptured(bin);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.fileName, c.fileName);
  }
  // KiCad 9 and 10 describe the open schematic alike; the document specifier
  // is kept whole: field 1 = 1, field 4 = the name.
  for (const std::string& captured :
       {grixtest::kicadFixture("get-open-documents.reply.bin"),
        grixtest::fixturesDir() + "/kicad10/get-open-documents.reply.bin"}) {
    SCOPED_TRACE(captured);
    const std::string bin = grixtest::slurp(captured);
    ASSERT_FALSE(bin.empty());
    Reply docs = readCaptured(bin);
    EXPECT_EQ(docs.status, 1);
    EXPECT_EQ(docs.fileName, "complex_hierarchy.kicad_sch");
    EXPECT_EQ(docs.document, bytes({0x08, 0x01, 0x22, 0x1B}) + "complex_hierarchy.kicad_sch");
  }
}

// The captured request (empty token) is exactly what the encoder builds.
TEST(Wire, EncoderRebuildsTheCapturedRequest) {
  std::string command;
  putVarint(command, 8);
  putVarint(command, 1);
  std::string wrapper;
  putBytes(wrapper, 1, "type.googleapis.com/kiapi.common.commands.GetOpenDocuments");
  putBytes(wrapper, 2, command);
  std::string header;
  putBytes(header, 1, "");
  putBytes(header, 2, "grix");
  std::string envelope;
  putBytes(envelope, 1, header);
  putBytes(envelope, 2, wrapper);
  const std::string captured =
      grixtest::slurp(grixtest::kicadFixture("get-open-documents.request-empty-token.bin"));
  EXPECT_EQ(grixtest::toHex(envelope), grixtest::toHex(captured));
}

}  // namespace
}  // namespace grix
