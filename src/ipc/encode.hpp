#pragma once
// Result encoders shared by several commands. Records encode themselves with
// their members in declared order (Json keeps insertion order).
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "utils/json.hpp"

namespace pelmora::ipc {

// The value, or null.
template <class T>
Json optional_to_json(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}
// The string, or null.
Json option_string_to_json(const std::optional<std::string>& value);
// An array of strings in list order.
Json strings_to_json(const std::vector<std::string>& values);

// An empty object with room for `members` keys: filling it then moves nothing,
// which counts when a list answers thousands of records.
Json object_with_room(std::size_t members);

// An array of records, each encoded by `encode`.
template <class T, class F>
Json records_to_json(const std::vector<T>& records, F&& encode) {
  Json out = Json::array();
  out.get_ref<Json::array_t&>().reserve(records.size());
  for (const T& record : records) out.push_back(encode(record));
  return out;
}

}  // namespace pelmora::ipc
