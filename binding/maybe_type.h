// The result of a fallible operation: a value or the failure that took its place. A default
// result holds a default failure, so one that was never filled reads as a failure with an
// empty text. A result must be looked at: dropping one is a compiler warning, and in builds
// without NDEBUG reading the value of a failure ends the process.
#pragma once

#include <new>
#include <type_traits>
#include <utility>

#include "binding/failure.h"

namespace vek {

namespace maybe_type_detail {

// Reports on standard error that the value of a failure was read, with the failure's text,
// and ends the process abnormally.
[[noreturn]] void ValueOfFailureRead(const char* failureText);

}  // namespace maybe_type_detail

template <typename Error, typename T>
class [[nodiscard]] MaybeType {
 public:
  MaybeType() : failed_(true) { new (&error_) Error(); }
  MaybeType(const T& value) : failed_(false) { new (&value_) T(value); }
  MaybeType(T&& value) : failed_(false) { new (&value_) T(std::move(value)); }
  MaybeType(const Error& error) : failed_(true) { new (&error_) Error(error); }
  MaybeType(Error&& error) : failed_(true) { new (&error_) Error(std::move(error)); }
  MaybeType(const MaybeType& other) : failed_(other.failed_) {
    if (failed_)
      new (&error_) Error(other.error_);
    else
      new (&value_) T(other.value_);
  }
  MaybeType(MaybeType&& other) noexcept(std::is_nothrow_move_constructible_v<T>)
      : failed_(other.failed_) {
    if (failed_)
      new (&error_) Error(std::move(other.error_));
    else
      new (&value_) T(std::move(other.value_));
  }
  ~MaybeType() { Destroy(); }

  MaybeType& operator=(const MaybeType& other) {
    if (&other == this) return *this;
    MaybeType copy(other);
    return *this = std::move(copy);
  }
  // The whole result: either the value or the failure of other.
  MaybeType& operator=(MaybeType&& other) {
    if (&other == this) return *this;
    Destroy();
    failed_ = other.failed_;
    if (failed_)
      new (&error_) Error(std::move(other.error_));
    else
      new (&value_) T(std::move(other.value_));
    return *this;
  }

  bool IsFailure() const { return failed_; }
  bool HasValue() const { return !failed_; }
  // Only when HasValue(); checked in builds without NDEBUG.
  T& Value() {
    CheckHasValue();
    return value_;
  }
  const T& Value() const {
    CheckHasValue();
    return value_;
  }
  // Only when IsFailure().
  Error& GetFailure() { return error_; }
  const Error& GetFailure() const { return error_; }

 private:
  void CheckHasValue() const {
#ifndef NDEBUG
    if (!failed_) return;
    if constexpr (requires { error_.ToString(); }) {
      maybe_type_detail::ValueOfFailureRead(error_.ToString().c_str());
    } else {
      maybe_type_detail::ValueOfFailureRead("");
    }
#endif
  }
  void Destroy() {
    if (failed_)
      error_.~Error();
    else
      value_.~T();
  }

  union {
    T value_;
    Error error_;
  };
  bool failed_;
};

// A result with no value: success, or a failure.
template <typename Error>
class [[nodiscard]] MaybeType<Error, void> {
 public:
  MaybeType() = default;
  MaybeType(const Error& error) : error_(error), failed_(true) {}
  MaybeType(Error&& error) : error_(std::move(error)), failed_(true) {}

  static MaybeType Success() {
    MaybeType result;
    result.failed_ = false;
    return result;
  }

  bool IsFailure() const { return failed_; }
  bool HasValue() const { return !failed_; }
  Error& GetFailure() { return error_; }
  const Error& GetFailure() const { return error_; }

 private:
  Error error_;
  bool failed_ = true;
};

}  // namespace vek
