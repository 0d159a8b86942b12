#include "ipc/encode.hpp"

namespace pelmora::ipc {

Json option_string_to_json(const std::optional<std::string>& value) { return optional_to_json(value); }

Json strings_to_json(const std::vector<std::string>& values) {
  Json out = Json::array();
  for (const auto& value : values) out.push_back(value);
  return out;
}

}  // namespace pelmora::ipc
