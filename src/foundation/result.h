// The one way a fallible function says how it went: a value, or an error text
// that says why there is none.  Shaped like C++23's std::expected<T,
// std::string> (has_value, value, error, operator*, operator->), which the
// compilers this builds with do not have yet, so that moving to it later is a
// rename.
//
//   Result<Archive> writeArchive(...);        // return archive; or return Error{"why"};
//   Result<void> saveEmail(...);              // return {};      or return Error{"why"};
//
// An error text is plain English for the log and the report, without a
// trailing line feed; the caller decides how to present it.
#pragma once
#include <string>
#include <utility>
#include <variant>

namespace grix {

// The failure side of a Result: `return Error{"could not read x"};`.
struct Error {
  std::string text;
};

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : state_(std::in_place_index<1>, std::move(error.text)) {}

  bool has_value() const { return state_.index() == 0; }
  explicit operator bool() const { return has_value(); }

  // The value; only when has_value().
  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  // The value, or `fallback` on failure.
  T value_or(T fallback) const& { return has_value() ? value() : std::move(fallback); }

  // Why there is no value; only when !has_value().
  const std::string& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, std::string> state_;
};

// A function that has nothing to give back but can fail.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : failed_(true), error_(std::move(error.text)) {}

  bool has_value() const { return !failed_; }
  explicit operator bool() const { return has_value(); }
  const std::string& error() const { return error_; }

 private:
  bool failed_ = false;
  std::string error_;
};

}  // namespace grix
