#pragma once

#include "base/slots.h"
#include "engine/engine.h"
#include "pipeline/active_request.h"

namespace quovix {

/// How pages are made for a run.
struct PageFactory {
  engine::Engine& engine;
  /// Bounds the pages that are being made at once, which is work for the processor alone.
  Slots& making;
};

/// Checks the target against the URL policy, makes the request's page, and prepares its crawl.
Task<Result<void, RenderStatus>> set_up_request(ActiveRequest& active, PageFactory factory);

}  // namespace quovix
