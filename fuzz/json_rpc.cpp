#include "mcp/json_rpc.h"

#include "base/json.h"
#include "fuzz.h"

void quovix::fuzz(std::string_view input) {
  auto message = RpcMessage::parse(input);
  if (!message) return;
  auto reply = rpc_reply(message->id, message->params);
  // Over standard output a line is a message.
  require(!reply.contains('\n') && parse_json(reply, kMaxJsonDepth + 1).has_value());
}
