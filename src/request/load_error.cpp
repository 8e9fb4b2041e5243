#include "request/load_error.h"

#include <string_view>
#include <utility>

#include "base/format.h"

namespace quovix {
namespace {

constexpr std::pair<int, std::string_view> kNetworkErrors[] = {
    {-2, "Operation failed"},
    {-3, "Request aborted"},
    {-7, "Connection timed out"},
    {-10, "Access denied"},
    {-21, "Network changed"},
    {-100, "Connection closed"},
    {-101, "Connection reset"},
    {-102, "Connection refused"},
    {-103, "Connection aborted"},
    {-104, "Connection failed"},
    {-105, "Name not resolved"},
    {-106, "Internet disconnected"},
    {-107, "SSL protocol error"},
    {-109, "Address unreachable"},
    {-118, "Connection timed out"},
    {-137, "Name resolution failed"},
    {-200, "Certificate date invalid"},
    {-201, "Certificate authority invalid"},
    {-300, "Invalid URL"},
    {-310, "Too many redirects"},
    {-321, "Invalid response"},
    {-324, "Empty response"},
    {-360, "HTTP/2 protocol error"},
};

}  // namespace

std::string describe_network_error(int code) {
  for (const auto& [known, text] : kNetworkErrors)
    if (known == code) return fmt::format("{} (code {})", text, code);
  return fmt::format("Error (code {})", code);
}

std::string to_string(const LoadError& error) {
  switch (error.kind) {
    case LoadError::AccessDenied:
      return "Access denied";
    case LoadError::InsecureSsl:
      return "SSL certificate error";
    case LoadError::ConnectionError:
    case LoadError::GeneralError:
    case LoadError::InvalidUrl:
      return describe_network_error(error.code);
    case LoadError::HttpError:
      return fmt::format("HTTP {}", error.code);
    case LoadError::CaptureRegion:
      return "Capture region: " + to_string(error.region);
  }
  std::unreachable();
}

}  // namespace quovix
