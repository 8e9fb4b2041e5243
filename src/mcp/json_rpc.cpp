/*
 * Turns the text of a message into an `RpcMessage` and results into reply text. A message that is
 * refused yields a finished error reply, which carries the id if one could be read and null
 * otherwise.
 */
#include "mcp/json_rpc.h"

#include "api/repeated_member.h"

namespace quovix {
namespace {

std::unexpected<std::string> refuse(const Json& id, RpcError::Code code, std::string message) {
  return std::unexpected(rpc_reply(id, std::unexpected(RpcError{code, std::move(message)})));
}

}  // namespace

Result<RpcMessage> RpcMessage::parse(std::string_view text) {
  auto json = parse_json(text);
  if (!json) return refuse(nullptr, RpcError::ParseError, "Parse error: " + json.error());

  const auto& id = member(*json, "id");
  bool has_id = id.is_string() || id.is_number();
  RpcMessage message{has_id ? id : Json(), string_member(*json, "method"), member(*json, "params")};
  // The comparison rejects an id of the wrong type: with "id": null, `has_id` is false but the
  // member exists. A notification has neither, so both sides are false and it passes.
  bool is_call = !message.method.empty() && has_id == json->contains("id") &&
                 (message.params.is_null() || message.params.is_structured());
  bool is_response =
      !json->contains("method") && (json->contains("result") || json->contains("error"));
  if (string_member(*json, "jsonrpc") != "2.0" || !(is_call || is_response))
    return refuse(message.id, RpcError::InvalidRequest, "Invalid Request");
  if (message.method == "tools/call") {
    constexpr std::string_view kArguments[] = {"params", "arguments"};
    // Looks at the raw text, because the parsed value no longer shows a repetition.
    message.repeated_argument = first_repeated_member(text, kArguments);
  }
  return message;
}

std::string rpc_reply(const Json& id, RpcResult result) {
  Json reply{{"jsonrpc", "2.0"}, {"id", id}};
  if (result) {
    reply["result"] = std::move(*result);
  } else {
    const auto& error = result.error();
    reply["error"] = {{"code", error.code}, {"message", error.message}};
    if (!error.data.is_null()) reply["error"]["data"] = error.data;
  }
  return dump_json(reply);
}

}  // namespace quovix
