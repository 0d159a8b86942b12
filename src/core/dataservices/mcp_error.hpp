#pragma once
// The error of every data-service operation.
#include <string>

#include "utils/system/cancel_flag.hpp"

namespace pelmora::core::dataservices {

struct McpError {
  enum class Kind {
    Network,
    ParseFailed,
    ServiceUnavailable,
    RateLimited,
    InvalidLink,
    Timeout,
    ResponseParse,
    Cancelled,  // the job that asked was cancelled; nothing more was sent
  };

  Kind kind;
  std::string message;  // empty for RateLimited and Timeout

  static McpError network(std::string m) { return {Kind::Network, std::move(m)}; }
  static McpError parse_failed(std::string m) { return {Kind::ParseFailed, std::move(m)}; }
  static McpError service_unavailable(std::string m) { return {Kind::ServiceUnavailable, std::move(m)}; }
  static McpError rate_limited() { return {Kind::RateLimited, {}}; }
  static McpError invalid_link(std::string m) { return {Kind::InvalidLink, std::move(m)}; }
  static McpError timeout() { return {Kind::Timeout, {}}; }
  static McpError response_parse(std::string m) { return {Kind::ResponseParse, std::move(m)}; }
  static McpError cancelled() { return {Kind::Cancelled, {}}; }

  // The text the user sees: a fixed phrase, then the message where the kind has one.
  std::string text() const;
};

}  // namespace pelmora::core::dataservices
