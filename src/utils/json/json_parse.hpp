#pragma once
// The one way outside JSON text (page calls, service replies, imported files)
// becomes a value: bounded in size and nesting while it is parsed, so a hostile
// text can neither exhaust the stack nor block for long.
#include <cstddef>
#include <string>
#include <string_view>

#include "utils/json/json.hpp"
#include "utils/result.hpp"

namespace pelmora {

struct JsonLimits {
  std::size_t max_bytes = std::size_t{64} << 20;
  std::size_t max_depth = 128;  // arrays and objects inside each other
};

// The order-keeping form. Members are appended as they come, without looking
// earlier ones up (linear time for any member count): a key given twice stays
// twice, so decoders can refuse it (`count_members`). Errors name what was wrong,
// without the JSON library's exception id.
Result<Json> parse_json(std::string_view text, const JsonLimits& limits = {});

enum class DuplicateKeys {
  KeepLast,  // the later value counts
  Reject,    // a key given twice in one object makes the text invalid
};

// The byte-order form for loose objects.
Result<SortedJson> parse_sorted_json(std::string_view text, const JsonLimits& limits = {},
                                     DuplicateKeys duplicates = DuplicateKeys::KeepLast);

// How many members of `object` have this key (0 for a non-object).
std::size_t count_members(const Json& object, std::string_view key);
// The last member with this key, as a map keeping the later value would; null when none.
const Json* last_member(const Json& object, std::string_view key);

}  // namespace pelmora
