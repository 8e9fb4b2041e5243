#pragma once

#include <expected>
#include <string>
#include <utility>

#include "base/format.h"

namespace quovix {

template <class T = void, class E = std::string>
using Result = std::expected<T, E>;

/// A success without a value, for coroutines, which cannot `co_return {}`.
inline constexpr struct {
  template <class E>
  operator Result<void, E>() const {
    return {};
  }
} kOk;

/// A failure whose error is a message.
template <class... Args>
std::unexpected<std::string> fail(fmt::format_string<Args...> format, Args&&... args) {
  return std::unexpected(fmt::format(format, std::forward<Args>(args)...));
}

}  // namespace quovix

/// Returns the error of a failed `Result` from the enclosing function or coroutine.
#define QUOVIX_TRY(...) QUOVIX_DETAIL_TRY(return, __VA_ARGS__)
#define QUOVIX_CO_TRY(...) QUOVIX_DETAIL_TRY(co_return, __VA_ARGS__)

/// The same, keeping the value: `QUOVIX_TRY_ASSIGN(auto text, read_file(path));`
#define QUOVIX_TRY_ASSIGN(target, ...) \
  QUOVIX_DETAIL_ASSIGN(return, QUOVIX_DETAIL_NAME(__COUNTER__), target, __VA_ARGS__)
#define QUOVIX_CO_TRY_ASSIGN(target, ...) \
  QUOVIX_DETAIL_ASSIGN(co_return, QUOVIX_DETAIL_NAME(__COUNTER__), target, __VA_ARGS__)

#define QUOVIX_DETAIL_PASTE(a, b) a##b
#define QUOVIX_DETAIL_NAME(n) QUOVIX_DETAIL_PASTE(tried_, n)
#define QUOVIX_DETAIL_TRY(leave, ...)                                                           \
  do {                                                                                          \
    if (auto tried_ = (__VA_ARGS__); !tried_) leave std::unexpected(std::move(tried_).error()); \
  } while (false)
#define QUOVIX_DETAIL_ASSIGN(leave, name, target, ...)       \
  auto name = (__VA_ARGS__);                                 \
  if (!name) leave std::unexpected(std::move(name).error()); \
  target = std::move(*name)
