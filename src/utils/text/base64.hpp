#pragma once
// Standard Base64 (RFC 4648 alphabet, "=" padding, one line, no prefix).
#include <optional>
#include <string>
#include <string_view>

namespace pelmora {

std::string to_base64(std::string_view bytes);
// None when the text is not exactly padded standard Base64.
std::optional<std::string> from_base64(std::string_view text);

}  // namespace pelmora
