// jsonString against Python's json module: random valid JSON string literals
// (every escape, \u in either case, surrogate pairs, lone surrogates, raw
// UTF-8) decode to the same bytes that json.loads gives.  Fixed seed, so that
// a failure repeats.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "../../peers/wire_capture.h"
#include "hex.h"
#include "foundation/json_read.h"
#include "test_env.h"

namespace grix {
namespace {

using grixtest::fromHex;

TEST(JsonCrossCheck, StringDecodesLikePythonJson) {
  int status = 0;
  const std::string out = grixtest::capturePython(
      {grixtest::sourceDir() + "/tests/peers/wire_json_peer.py", "strings", "5311", "2000"}, status);
  ASSERT_EQ(status, 0);
  std::istringstream in(out);
  std::string literalHex, wantHex;
  int checked = 0;
  while (in >> literalHex >> wantHex) {
    const std::string body = fromHex(literalHex);
    SCOPED_TRACE(literalHex);
    // Inside a larger text, the way the callers meet literals.
    const std::string text = "{\"k\": \"" + body + "\", \"next\": \"x\"}";
    size_t pos = 6;
    EXPECT_EQ(jsonString(text, pos), fromHex(wantHex));
    EXPECT_EQ(pos, 7 + body.size() + 1);
    EXPECT_EQ(jsonValueOf(text, "k"), fromHex(wantHex));
    ++checked;
  }
  EXPECT_EQ(checked, 2000);
}

}  // namespace
}  // namespace grix
