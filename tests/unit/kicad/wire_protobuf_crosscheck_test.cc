// The wire helpers against Debian's protobuf: random messages written by our
// encoder are parsed by protobuf to the same fields, and random messages
// serialized by protobuf are walked by our Reader to the fields protobuf put
// in.  Fixed seeds, so that a failure repeats.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../../peers/wire_capture.h"
#include "hex.h"
#include "kicad/protobuf_wire.h"
#include "test_env.h"

namespace grix {
namespace {

// One field as the peer prints it: "F <field> <wire type> <value>".
struct Field {
  uint64_t field;
  int wireType;
  std::string value;  // decimal for 0, 1, 5; hex ("-" when empty) for 2
  bool operator==(const Field&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Field& f) {
  return os << "{" << f.field << ", " << f.wireType << ", " << f.value << "}";
}

// Bytes the way the peer prints them: hex, "-" for none.
std::string peerHex(const std::string& bytes) { return bytes.empty() ? "-" : grixtest::toHex(bytes); }

using grixtest::fromHex;

struct Message {
  std::string bytes;
  std::vector<Field> fields;
};

// Reads the peer's "M [hex]" / "F ..." / "E" blocks.
std::vector<Message> parsePeer(const std::string& text) {
  std::vector<Message> out;
  std::istringstream in(text);
  std::string tag;
  while (in >> tag) {
    if (tag == "M") {
      out.emplace_back();
      if (in.peek() == ' ') {
        std::string hex;
        in >> hex;
        out.back().bytes = fromHex(hex);
      }
    } else if (tag == "F" && !out.empty()) {
      Field f;
      in >> f.field >> f.wireType >> f.value;
      out.back().fields.push_back(f);
    }
  }
  return out;
}

std::string peerScript() { return grixtest::sourceDir() + "/tests/peers/wire_protobuf_peer.py"; }

// Random messages of every wire type, with field numbers and values spread
// over every encoded length.  Fixed-width fields have no helper of their own:
// they are a varint key and raw little-endian bytes.
Message randomMessage(std::mt19937_64& rng, int depth) {
  Message m;
  auto pick = [&](uint64_t n) { return static_cast<uint64_t>(rng() % n); };
  const uint64_t fieldBands[] = {15, 2047, 262143, 33554431, 536870911};
  const size_t lengths[] = {0, 1, 127, 128, 16384, 300};
  const int types[] = {0, 0, 2, 2, 1, 5};
  const int count = static_cast<int>(pick(10));
  for (int i = 0; i < count; ++i) {
    const uint64_t field = 1 + pick(fieldBands[pick(5)]);
    const int type = types[pick(6)];
    if (type == 2) {
      std::string payload;
      if (depth < 2 && pick(4) == 0) {
        payload = randomMessage(rng, depth + 1).bytes;
      } else {
        payload.resize(pick(lengths[pick(6)] + 1));
        for (char& c : payload) c = static_cast<char>(rng());
      }
      putBytes(m.bytes, static_cast<int>(field), payload);
      m.fields.push_back({field, 2, peerHex(payload)});
      continue;
    }
    putVarint(m.bytes, field * 8 + static_cast<uint64_t>(type));
    if (type == 0) {
      const unsigned bits = static_cast<unsigned>(pick(65));
      const uint64_t value = bits == 0 ? 0 : rng() >> (64 - bits);
      putVarint(m.bytes, value);
      m.fields.push_back({field, 0, std::to_string(value)});
    } else {
      const int width = type == 1 ? 8 : 4;
      const uint64_t value = width == 8 ? rng() : rng() & 0xFFFFFFFFu;
      for (int b = 0; b < width; ++b) m.bytes.push_back(static_cast<char>((value >> (8 * b)) & 0xFF));
      m.fields.push_back({field, type, std::to_string(value)});
    }
  }
  return m;
}

// What our Reader makes of a message, in the peer's notation; varints keep
// only their low byte, fixed-width values are not delivered.
std::vector<Field> readAll(const std::string& bytes) {
  std::vector<Field> out;
  Reader r = Reader::over(bytes);
  int field = 0, type = 0;
  std::string value;
  while (r.next(field, type, value)) {
    std::string shown = type == 2 ? peerHex(value) : type == 0 ? std::to_string(static_cast<unsigned char>(value[0])) : "";
    out.push_back({static_cast<uint64_t>(field), type, shown});
  }
  EXPECT_EQ(r.pos, r.end) << "the walk stopped before the end";
  return out;
}

// The peer's fields reduced to what our Reader can deliver.
std::vector<Field> asReaderSeesThem(std::vector<Field> fields) {
  for (Field& f : fields) {
    if (f.wireType == 0) f.value = std::to_string(std::stoull(f.value) & 0xFF);
    if (f.wireType == 1 || f.wireType == 5) f.value = "";
  }
  return fields;
}

TEST(WireCrossCheck, ProtobufParsesWhatWeEncode) {
  std::mt19937_64 rng(20240917);
  std::vector<Message> sent;
  std::string lines;
  for (int i = 0; i < 400; ++i) {
    sent.push_back(randomMessage(rng, 0));
    lines += grixtest::toHex(sent.back().bytes) + "\n";
  }
  grixtest::TempDir tmp;
  const std::string file = tmp.write("messages.hex", lines);
  int status = 0;
  const std::vector<Message> parsed = parsePeer(grixtest::capturePython({peerScript(), "decode", file}, status));
  ASSERT_EQ(status, 0);
  ASSERT_EQ(parsed.size(), sent.size());
  for (size_t i = 0; i < sent.size(); ++i) {
    SCOPED_TRACE("message " + std::to_string(i) + ": " + peerHex(sent[i].bytes));
    EXPECT_EQ(parsed[i].fields, sent[i].fields);
    EXPECT_EQ(readAll(sent[i].bytes), asReaderSeesThem(sent[i].fields));
  }
}

TEST(WireCrossCheck, ReaderWalksWhatProtobufSerializes) {
  int status = 0;
  const std::vector<Message> built =
      parsePeer(grixtest::capturePython({peerScript(), "build", "917", "300"}, status));
  ASSERT_EQ(status, 0);
  ASSERT_EQ(built.size(), 300u);
  for (size_t i = 0; i < built.size(); ++i) {
    SCOPED_TRACE("message " + std::to_string(i) + ": " + peerHex(built[i].bytes));
    EXPECT_EQ(readAll(built[i].bytes), asReaderSeesThem(built[i].fields));
  }
}

}  // namespace
}  // namespace grix
