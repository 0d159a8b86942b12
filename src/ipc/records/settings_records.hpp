#pragma once
// The settings as the page sends and receives them: members in declared order.
#include "data/app_settings.hpp"
#include "utils/json/json.hpp"
#include "utils/json/value_decoder.hpp"

namespace pelmora::ipc {

Json to_json(const data::AppSettings& settings);

}  // namespace pelmora::ipc

namespace pelmora {
template <>
struct RecordCodec<data::AppSettings> {
  static constexpr std::string_view name = "AppSettings";
  static constexpr std::size_t members = 14;
  static Result<data::AppSettings> decode(RecordFields& fields);
};
}  // namespace pelmora
