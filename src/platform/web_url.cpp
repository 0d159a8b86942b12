/*
 * Turns address text into a WebUrl through GLib's URI parser and builds an origin string from the
 * parsed parts.
 */
#include "platform/web_url.hpp"

#include "platform/gtk/owned.hpp"

namespace pelmora::platform {

Result<WebUrl> parse_web_url(std::string_view text) {
  // GLib lets spaces and control characters through; an address never holds them raw.
  for (unsigned char c : text)
    if (c <= 0x20 || c == 0x7f) return err(std::string("an address cannot hold spaces or control characters"));
  const std::string owned(text);
  GErrorPtr error;
  // Percent-escapes in the path, query and fragment stay as written, so a "%2F" in a path is not
  // turned into a separator.
  const auto flags =
      static_cast<GUriFlags>(G_URI_FLAGS_ENCODED_PATH | G_URI_FLAGS_ENCODED_QUERY | G_URI_FLAGS_ENCODED_FRAGMENT);
  GUriPtr uri(g_uri_parse(owned.c_str(), flags, out(error)));
  if (!uri) return err(error_text(error, "invalid address"));
  WebUrl url;
  url.text = GCharPtr(g_uri_to_string(uri.get())).get();
  url.scheme = g_uri_get_scheme(uri.get());
  if (const char* host = g_uri_get_host(uri.get())) url.host = host;
  url.port = g_uri_get_port(uri.get());
  url.path = g_uri_get_path(uri.get());
  return url;
}

std::string origin_of(const WebUrl& url) {
  std::string origin = url.scheme + "://" + url.host;
  if (url.port >= 0) origin += ":" + std::to_string(url.port);
  return origin;
}

}  // namespace pelmora::platform
