/*
 * Err marks a value as an error, so a Result whose value and error are both strings still knows
 * which it was given: returning "x" succeeds, returning err("x") fails. With a value type, the
 * variant's index holds that state, 0 for the value and 1 for the error, and reading the side not
 * held throws std::bad_variant_access. PELMORA_TRY passes an error on to the caller.
 */
#pragma once
// A value or an error, returned instead of thrown across module boundaries.
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace pelmora {

template <class E>
struct Err {
  E error;
};
template <class E>
Err<std::decay_t<E>> err(E&& e) {
  return {std::forward<E>(e)};
}
inline Err<std::string> err(const char* e) { return {std::string(e)}; }

template <class T, class E = std::string>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  template <class U,
            class = std::enable_if_t<std::is_constructible_v<T, U&&> && !std::is_same_v<std::decay_t<U>, Result> &&
                                     !std::is_same_v<std::decay_t<U>, T>>>
  Result(U&& value) : v_(std::in_place_index<0>, T(std::forward<U>(value))) {}
  template <class F>
  Result(Err<F> e) : v_(std::in_place_index<1>, E(std::move(e.error))) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const E& error() const& { return std::get<1>(v_); }
  E&& error() && { return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, E> v_;
};

// Success without a value.
struct Unit {};

// With no value to store, a flag tells the states apart. E must be default-constructible, and
// error() on a success gives that default instead of throwing.
template <class E>
class [[nodiscard]] Result<void, E> {
 public:
  Result() = default;
  Result(Unit) {}
  template <class F>
  Result(Err<F> e) : failed_(true), error_(std::move(e.error)) {}
  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const E& error() const& { return error_; }
  E&& error() && { return std::move(error_); }

 private:
  bool failed_ = false;
  E error_{};
};

template <class E = std::string>
using Status = Result<void, E>;

}  // namespace pelmora

// Propagates the error of an expression yielding a Result; binds its value to `var`.
#define PELMORA_CONCAT_(a, b) a##b
#define PELMORA_CONCAT(a, b) PELMORA_CONCAT_(a, b)
// Expands to several statements in the caller's scope, so it can't be the body of an unbraced if.
#define PELMORA_TRY_IMPL(tmp, var, expr)                        \
  auto tmp = (expr);                                            \
  if (!tmp.ok()) return ::pelmora::err(std::move(tmp).error()); \
  var = std::move(tmp).value()
#define PELMORA_TRY(var, expr) PELMORA_TRY_IMPL(PELMORA_CONCAT(pelmora_try_, __LINE__), var, expr)
