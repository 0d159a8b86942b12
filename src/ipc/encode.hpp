#pragma once
// Encoders shared by the records. Every value or record goes to the page through
// an overload of to_json; records list their members in declared order (Json keeps
// insertion order).
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "utils/json/json.hpp"

namespace pelmora::ipc {

// The plain value (a string or a number), or null.
template <class T>
Json to_json(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}
// An array of strings in list order.
Json to_json(const std::vector<std::string>& values);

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
