#pragma once
// Values written the way diagnostic lines show them: a text in double quotes
// with its special characters escaped, an optional value as Some(...) or None.
#include <optional>
#include <string>
#include <string_view>

namespace pelmora {

// "\"a\\nb\"" for a, line feed, b. Quotes, backslashes, tab, CR, LF and NUL get
// their short escapes, other control characters \u{..}.
std::string debug_quoted(std::string_view text);

// "Some(" + the value's text + ")", or "None".
std::string debug_option(const std::optional<std::string>& value_text);

}  // namespace pelmora
