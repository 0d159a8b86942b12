#pragma once
// Where the page lives and where its calls go. The page is served from its own
// scheme with a fixed origin; calls travel to a second scheme, so every call is a
// cross-origin request that carries the caller's Origin header.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelmora::platform {

inline constexpr std::string_view kAppScheme = "pelmora";
inline constexpr std::string_view kAppOrigin = "pelmora://localhost";
inline constexpr std::string_view kIpcScheme = "pelmora-ipc";
inline constexpr std::string_view kIpcOrigin = "pelmora-ipc://localhost";

// The full address of a page file: "pelmora://localhost/index.html".
std::string app_url(std::string_view path_or_relative);

// The decoded path of an address of `origin` ("/index.html"), without query and
// fragment; nothing when the address belongs to another origin.
std::optional<std::string> path_in_origin(std::string_view uri, std::string_view origin);

// True when the address belongs to the app's origin.
bool is_app_uri(std::string_view uri);

// The origins whose pages are the app's own: its scheme, and in a development
// build the development server as well. Only these pages get the bridge, may
// call the back end and may be navigated to.
class AppOrigins {
 public:
  AppOrigins() : origins_{std::string(kAppOrigin)} {}
  void add(std::string origin) { origins_.push_back(std::move(origin)); }
  // The exact text of an Origin header.
  bool contains(std::string_view origin) const;
  // An address of one of the origins.
  bool owns(std::string_view uri) const;
  const std::vector<std::string>& list() const { return origins_; }

 private:
  std::vector<std::string> origins_;
};

// "%E4%B8%AD" -> the bytes; a malformed escape stays as written.
std::string percent_decode(std::string_view text);

}  // namespace pelmora::platform
