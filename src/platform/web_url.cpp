#include "platform/web_url.hpp"

#include <glib.h>

namespace pelmora::platform {

Result<WebUrl> parse_web_url(std::string_view text) {
  // GLib lets spaces and control characters through; an address never holds them raw.
  for (unsigned char c : text)
    if (c <= 0x20 || c == 0x7f) return err(std::string("an address cannot hold spaces or control characters"));
  const std::string owned(text);
  GError* error = nullptr;
  const auto flags =
      static_cast<GUriFlags>(G_URI_FLAGS_ENCODED_PATH | G_URI_FLAGS_ENCODED_QUERY | G_URI_FLAGS_ENCODED_FRAGMENT);
  GUri* uri = g_uri_parse(owned.c_str(), flags, &error);
  if (!uri) {
    std::string why = error ? error->message : "invalid address";
    if (error) g_error_free(error);
    return err(std::move(why));
  }
  WebUrl url;
  char* written = g_uri_to_string(uri);
  url.text = written;
  g_free(written);
  url.scheme = g_uri_get_scheme(uri);
  if (const char* host = g_uri_get_host(uri)) url.host = host;
  url.port = g_uri_get_port(uri);
  url.path = g_uri_get_path(uri);
  g_uri_unref(uri);
  return url;
}

std::string origin_of(const WebUrl& url) {
  std::string origin = url.scheme + "://" + url.host;
  if (url.port >= 0) origin += ":" + std::to_string(url.port);
  return origin;
}

}  // namespace pelmora::platform
