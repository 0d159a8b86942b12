#pragma once
// The error of every AI assistant operation: one chat completion and what its
// callers make of the reply.
#include <string>

namespace pelmora::ai {

struct AiError {
  enum class Kind { ApiCall, InvalidApiKey, ServiceUnavailable, ResponseParse, Network };

  Kind kind;
  std::string message;  // empty for InvalidApiKey; Network: the HTTP client's description

  static AiError api_call(std::string m) { return {Kind::ApiCall, std::move(m)}; }
  static AiError invalid_api_key() { return {Kind::InvalidApiKey, {}}; }
  static AiError service_unavailable(std::string m) { return {Kind::ServiceUnavailable, std::move(m)}; }
  static AiError response_parse(std::string m) { return {Kind::ResponseParse, std::move(m)}; }
  static AiError network(std::string m) { return {Kind::Network, std::move(m)}; }

  // The text the user sees: a fixed phrase, then the message where the kind has one.
  std::string text() const;
};

}  // namespace pelmora::ai
