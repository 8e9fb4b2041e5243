#pragma once

#include <optional>
#include <string_view>

namespace quovix::engine {

inline constexpr int kErrFailed = -2;
inline constexpr int kErrAborted = -3;
/// An error status with an empty body, for which Chromium shows a page of its own.
inline constexpr int kErrHttpResponseCodeFailure = -379;

/// The number of a network error such as "net::ERR_CONNECTION_REFUSED". The protocol gives names
/// only; one that is not in the table counts as `kErrFailed`.
int net_error_code(std::string_view text);

/// The name of a network error, such as "ERR_CONNECTION_REFUSED".
std::optional<std::string_view> net_error_name(int code);

}  // namespace quovix::engine
