#pragma once

#include <string>

#include "api/http_request_params.h"
#include "http/message.h"
#include "server/server_cache.h"

namespace quovix {

/// A value, or the response that says why the request has none.
template <class T>
using Readable = Result<T, http::Response>;

/// The record in the query, without the signing parameters.
Readable<HttpRequestParams> read_query_params(const http::Request& request);

/// The record in the body of `POST /`, which must be declared as JSON.
Readable<HttpRequestParams> read_posted_params(const http::Request& request);

/// The record in the body or else in the query of `DELETE /`, which may have neither.
Readable<std::optional<HttpRequestParams>> read_purge_params(const http::Request& request);

std::string cache_key_for(const ServerCache& cache, const HttpRequestParams& params);

}  // namespace quovix
