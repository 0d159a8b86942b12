/*
 * Builds and takes apart addresses of the app's own pages. The origin checks rest on
 * path_in_origin, which compares the prefix, makes sure the origin really ends there, and returns
 * the decoded path. AppOrigins applies it to each origin in its list.
 */
#include "platform/app_origin.hpp"

namespace pelmora::platform {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string app_url(std::string_view path_or_relative) {
  std::string url(kAppOrigin);
  if (path_or_relative.empty() || path_or_relative.front() != '/') url += '/';
  url += path_or_relative;
  return url;
}

std::optional<std::string> path_in_origin(std::string_view uri, std::string_view origin) {
  if (uri.substr(0, origin.size()) != origin) return std::nullopt;
  std::string_view rest = uri.substr(origin.size());
  // "pelmora://localhost.evil/" or "pelmora://localhost:8080/" is another origin.
  if (!rest.empty() && rest.front() != '/' && rest.front() != '?' && rest.front() != '#') return std::nullopt;
  // Query and fragment are cut before decoding, so an escaped "%3F" stays part of the path instead
  // of starting a query.
  rest = rest.substr(0, rest.find_first_of("?#"));
  if (rest.empty()) return std::string("/");
  return percent_decode(rest);
}

bool is_app_uri(std::string_view uri) { return path_in_origin(uri, kAppOrigin).has_value(); }

// Compares whole strings, so an address with a path, even "/", does not match here; owns is the
// test for those.
bool AppOrigins::contains(std::string_view origin) const {
  for (const auto& own : origins_)
    if (own == origin) return true;
  return false;
}

bool AppOrigins::owns(std::string_view uri) const {
  for (const auto& own : origins_)
    if (path_in_origin(uri, own)) return true;
  return false;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = hex_value(text[i + 1]);
      int lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        // "%41" gives 4 * 16 + 1 = 65, the letter A; skipping two more characters here and one in
        // the loop passes the whole escape.
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

}  // namespace pelmora::platform
