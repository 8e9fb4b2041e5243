#pragma once

#include <span>
#include <string_view>
#include <variant>

#include "api/http_request_params.h"

namespace quovix {

template <class... Values>
using ParamsMemberOf =
    std::variant<std::string HttpRequestParams::*, std::optional<Values> HttpRequestParams::*...>;

/// One row of the table that drives the readers, the cache key, the mapping and the schemas. A
/// field sets the command-line option that carries its name as `api_name`.
struct Field {
  using Member = ParamsMemberOf<std::string, uint32_t, uint64_t, double, bool, TextList, TextMap,
                                Json, OutputType, LoadWaitBoundary, BmpPixelFormat, MarkdownFormat,
                                SitemapFormat, AxtreeSidecarFormat, VisionDeficiency>;

  template <class T>
  bool holds() const {
    return std::holds_alternative<std::optional<T> HttpRequestParams::*>(member);
  }

  std::string_view name;
  Member member;
  std::string_view description;
  std::string_view example;  ///< As JSON; may be empty.
  bool word_sized = false;   ///< Schemas name no width for its integer.
};

std::span<const Field> all_fields();

}  // namespace quovix
