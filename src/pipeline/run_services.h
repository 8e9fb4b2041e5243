#pragma once

#include <memory>

#include "base/file.h"
#include "cli/quovix_args.h"
#include "pipeline/llm_backends.h"
#include "policy/list_manager.h"
#include "request/render_status.h"
#include "request/status_reporter.h"

namespace quovix {

/// What all the requests of a run share.
struct RunServices {
  /// Blocks while it loads the operator's lists. In the serving modes they are then kept fresh.
  static Result<RunServices, RenderStatus> start(const QuovixArgs& args, fs::path temp_dir);

  /// The options' filter with the blocklists as they are now.
  IpFilter ip_filter() const { return network.ip_filter.with_blocklist(blocklist->snapshot()); }
  void set_status(std::string_view text) const;

  fs::path temp_dir;
  bool serving = false;
  bool interactive = false;  ///< The paths of written outputs are printed.
  NetworkAccess network;     ///< Its filter is the options' own, without the blocklists.
  LlmBackends llm;
  std::unique_ptr<BlocklistManager> blocklist;
  std::unique_ptr<AdblockManager> adblock;
  std::unique_ptr<StatusReporter> status_reporter;  ///< May be null.
};

}  // namespace quovix
