/*
 * Builds the two JSON values here that need no template: a pre-sized empty object and an array of
 * strings.
 */
#include "ipc/encode.hpp"

namespace pelmora::ipc {

Json object_with_room(std::size_t members) {
  Json out = Json::object();
  out.get_ref<Json::object_t&>().reserve(members);
  return out;
}

Json to_json(const std::vector<std::string>& values) {
  Json out = Json::array();
  for (const auto& value : values) out.push_back(value);
  return out;
}

}  // namespace pelmora::ipc
