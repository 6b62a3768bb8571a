/*
 * Checks that a Result holds either a value or an Error, using two small functions that fail on
 * odd numbers and reading the outcome back by truth test, dereference, error() and value_or().
 */
#include "foundation/result.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace grix {
namespace {

Result<int> half(int n) {
  if (n % 2) return Error{"odd: " + std::to_string(n)};
  return n / 2;
}

Result<void> even(int n) {
  if (n % 2) return Error{"odd"};
  // Empty braces mean success here, as there is no value to carry.
  return {};
}

TEST(Result, CarriesValueOrError) {
  Result<int> ok = half(8);
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, 4);
  Result<int> bad = half(3);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "odd: 3");
  EXPECT_EQ(bad.value_or(-1), -1);
  EXPECT_TRUE(even(2));
  EXPECT_EQ(even(1).error(), "odd");
}

TEST(Result, AnErrorTextIsNeverTakenForAStringValue) {
  // With T = std::string both sides are strings: the Error wrapper keeps them apart.
  Result<std::string> value = std::string("text");
  Result<std::string> error = Error{"text"};
  EXPECT_TRUE(value);
  EXPECT_FALSE(error);
  EXPECT_EQ(error.error(), "text");
}

TEST(Result, MovesItsValueOut) {
  Result<std::vector<int>> r = std::vector<int>{1, 2, 3};
  // value() is called on an rvalue, so the vector can be moved out; r is not read afterwards.
  std::vector<int> taken = std::move(r).value();
  EXPECT_EQ(taken.size(), 3u);
}

}  // namespace
}  // namespace grix
