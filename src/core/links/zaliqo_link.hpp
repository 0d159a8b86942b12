#pragma once
// Share-link test and video id, both without any request.
#include <string>
#include <string_view>

#include "utils/result.hpp"

namespace pelmora::core::links {

// The resolver's error.
struct ZaliqoParseError {
  enum class Kind { Network, Parse, InvalidLink, Timeout };
  Kind kind;
  std::string message;  // empty for Timeout

  static ZaliqoParseError network(std::string m) { return {Kind::Network, std::move(m)}; }
  static ZaliqoParseError parse(std::string m) { return {Kind::Parse, std::move(m)}; }
  static ZaliqoParseError invalid_link(std::string m) { return {Kind::InvalidLink, std::move(m)}; }
  static ZaliqoParseError timeout() { return {Kind::Timeout, {}}; }

  std::string text() const;
};

// Whether the trimmed, lower-cased text names the platform's domain anywhere.
bool is_valid_zaliqo_link(std::string_view link);

// The decimal id after "/video/" or "/note/", else the digits of "modal_id=".
Result<std::string, ZaliqoParseError> extract_video_id(std::string_view url);

}  // namespace pelmora::core::links
