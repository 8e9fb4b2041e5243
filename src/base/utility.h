#pragma once

#include <memory>
#include <utility>

namespace quovix {

/// Joins lambdas into one visitor for `std::visit`.
template <class... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};

/// Calls a function when the scope is left, however it is left.
template <class F>
class [[nodiscard]] ScopeExit {
 public:
  explicit ScopeExit(F action) : action_(std::move(action)) {}
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;
  ~ScopeExit() { action_(); }

 private:
  F action_;
};

/// Owns a handle of a C library: `CHandle<CURL, curl_easy_cleanup>`.
template <auto Release>
struct Releaser {
  void operator()(auto* handle) const { Release(handle); }
};
template <class T, auto Release>
using CHandle = std::unique_ptr<T, Releaser<Release>>;

}  // namespace quovix
