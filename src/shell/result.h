#pragma once
// A value or an AppError: the outcome of every fallible core operation.
#include <utility>
#include <variant>

#include "shell/app_error.h"

namespace velmor {

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(AppError error) : v_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  const T& value() const& { return std::get<0>(v_); }
  T* operator->() { return &std::get<0>(v_); }
  const T* operator->() const { return &std::get<0>(v_); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  AppError& error() & { return std::get<1>(v_); }
  AppError&& error() && { return std::get<1>(std::move(v_)); }
  const AppError& error() const& { return std::get<1>(v_); }

 private:
  std::variant<T, AppError> v_;
};

struct Unit {};

// For operations that produce nothing but may fail.
using Status = Result<Unit>;
inline Status ok_status() { return Unit{}; }

}  // namespace velmor
