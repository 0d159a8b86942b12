#pragma once
// Where the page lives and where its calls go. The page is served from its own
// scheme with a fixed origin; calls travel to a second scheme, so every call is a
// cross-origin request that carries the caller's Origin header.
#include <optional>
#include <string>
#include <string_view>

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

// "%E4%B8%AD" -> the bytes; a malformed escape stays as written.
std::string percent_decode(std::string_view text);

}  // namespace pelmora::platform
