#pragma once
// Absolute addresses as the host reads them, parsed strictly (RFC 3986).
#include <string>
#include <string_view>

#include "utils/result.hpp"

namespace pelmora::platform {

struct WebUrl {
  std::string text;    // the parsed address written out again
  std::string scheme;  // "https", in lower case
  std::string host;    // empty for "mailto:" and the like
  int port = -1;       // -1: none given
  std::string path;
};

// The error is the parser's own text.
Result<WebUrl> parse_web_url(std::string_view text);

// "http://127.0.0.1:1420": scheme, host and an explicit port.
std::string origin_of(const WebUrl& url);

}  // namespace pelmora::platform
