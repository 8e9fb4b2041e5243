#pragma once

#include <unistd.h>

#include <optional>
#include <string>

#include "base/file.h"
#include "request/request_builder.h"
#include "web/mime.h"

namespace quovix {

struct InputContext {
  fs::path temp_dir;  ///< Copies are made under it and go with it.
  std::optional<InputMimetype> mime;
  bool is_sitemap = false;  ///< Standard input is then a list of URLs, and is kept as it is.
  int stdin_fd = STDIN_FILENO;
};

/// Turns a positional argument into something the browser can load. A web URL stays as typed;
/// standard input ("-"), a data: URI and a local path become file URLs.
Checked<RenderTarget> resolve_input(const std::string& argument, const InputContext& context);

}  // namespace quovix
