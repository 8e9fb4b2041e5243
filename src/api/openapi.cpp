#include "api/openapi.h"

#include <algorithm>
#include <vector>

#include "api/request_schema.h"
#include "base/json.h"

namespace quovix {
namespace {

constexpr std::string_view kRenderSummary = "Render a webpage to an image, PDF, or video.";

using Descriptions = std::vector<std::pair<int, std::string_view>>;

/// In ascending order of status, however they were gathered.
Json responses(Descriptions descriptions) {
  std::ranges::sort(descriptions);
  auto object = Json::object();
  for (const auto& [status, text] : descriptions)
    object[std::to_string(status)]["description"] = text;
  return object;
}

/// Both routes refuse what robots.txt or the IP filter forbids, and fail as a render does.
constexpr std::pair<int, std::string_view> kRenderResponses[] = {
    {200, "Rendered content"}, {400, "Invalid request parameters"},
    {401, "Unauthorized"},     {403, "Forbidden"},
    {408, "Request timeout"},  {429, "Too many requests"},
    {500, "Rendering failed"}, {502, "Upstream HTTP error"},
};

/// Those, and the route's own.
Json render_responses(Descriptions descriptions) {
  descriptions.insert(descriptions.end(), std::begin(kRenderResponses), std::end(kRenderResponses));
  auto object = responses(std::move(descriptions));
  object["200"]["content"]["application/octet-stream"] = Json::object();
  return object;
}

Json record_content() {
  Json content;
  content["application/json"]["schema"]["$ref"] = "#/components/schemas/HttpRequestParams";
  return content;
}

Json status_operation() {
  auto answers = responses({
      {200, "Current number of requests in flight"},
      {408, "Status check timeout"},
      {500, "Internal server error"},
  });
  answers["200"]["content"]["text/plain"]["schema"]["type"] = "string";
  return {
      {"tags", Json::array()},
      {"summary", "Get the current server status."},
      {"operationId", "status_handler"},
      {"responses", answers},
  };
}

Json get_operation() {
  auto answers = render_responses({{304, "Not modified since the cached rendering"}});
  return {
      {"tags", Json::array()},
      {"summary", kRenderSummary},
      {"operationId", "render_get_handler"},
      {"parameters", query_parameters()},
      {"responses", answers},
  };
}

Json post_operation() {
  auto answers = render_responses({
      {413, "Request body too large"},
      {415, "Request body not declared as JSON"},
      {422, "Request body does not fit the request record"},
  });
  return {
      {"tags", Json::array()},
      {"summary", kRenderSummary},
      {"operationId", "render_post_handler"},
      {"requestBody", {{"content", record_content()}, {"required", true}}},
      {"responses", answers},
  };
}

Json delete_operation() {
  const Json body = {
      {"description",
       "Render arguments identifying the cache entry, as a JSON body alternative to query "
       "parameters"},
      {"content", record_content()},
      {"required", false},
  };
  const auto answers = responses({
      {204, "Cache entry purged; for a bare request, the whole cache purged"},
      {400, "Invalid request parameters"},
      {401, "Unauthorized"},
      {403, "Forbidden"},
      {404, "Server cache not enabled"},
      {410, "Nothing cached for these arguments"},
  });
  return {
      {"tags", Json::array()},
      {"operationId", "render_delete_handler"},
      {"parameters", query_parameters()},
      {"requestBody", body},
      {"responses", answers},
  };
}

}  // namespace

Json openapi_document() {
  Json document = {{"openapi", "3.1.0"}};
  document["info"] = {
      {"title", "Quovix API"},
      {"description", "Web page screenshot and rendering API"},
      {"license", {{"name", ""}}},
      {"version", "1.0.0"},
  };
  document["paths"]["/"] = {
      {"get", get_operation()}, {"post", post_operation()}, {"delete", delete_operation()}};
  document["paths"]["/status"]["get"] = status_operation();
  document["components"]["schemas"] = component_schemas();
  return document;
}

}  // namespace quovix
