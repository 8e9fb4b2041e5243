/*
 * Plays a whole reply through a streaming reader and hands back what it built, so a test can
 * choose where the reply is cut. A failed feed or finish ends the read and is returned as the
 * error.
 */
#pragma once

#include <string_view>

#include "accessibility/ax_tree.h"
#include "accessibility/dom_snapshot.h"
#include "base/json.h"
#include "base/json_stream.h"

namespace quovix {

/// Reads one of Chromium's replies as it would arrive, in pieces of `piece` bytes.
template <class Reader>
auto read_reply(std::string_view reply, size_t piece = 4096) -> decltype(Reader().take()) {
  Reader reader;
  JsonStream stream(reader, 64);
  // The last piece is clipped, so 10 bytes in pieces of 4 arrive as 4, 4 and 2. A piece of 0 would
  // never advance.
  for (size_t at = 0; at < reply.size(); at += piece) {
    if (auto fed = stream.feed(reply.substr(at, piece)); !fed) return std::unexpected(fed.error());
  }
  if (auto done = stream.finish(); !done) return std::unexpected(done.error());
  return std::move(reader).take();
}

inline Result<AxTree> read_ax_tree(std::string_view reply, size_t piece = 4096) {
  return read_reply<AxTreeReader>(reply, piece);
}

inline Result<AxTree> tree_of(const Json& reply) { return read_ax_tree(dump_json(reply)); }

inline Result<DomSnapshot> dom_of(const Json& reply, size_t piece = 4096) {
  return read_reply<DomSnapshotReader>(dump_json(reply), piece);
}

}  // namespace quovix
