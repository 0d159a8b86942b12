#pragma once
// The settings as the page sends and receives them: members in declared order.
#include "data/app_settings.hpp"
#include "ipc/value_decoder.hpp"
#include "utils/json/json.hpp"

namespace pelmora::ipc {

Json to_json(const data::AppSettings& settings);

template <>
struct RecordCodec<data::AppSettings> {
  static constexpr std::string_view name = "AppSettings";
  static constexpr std::size_t members = 14;
  static Result<data::AppSettings> decode(RecordFields& fields);
};

}  // namespace pelmora::ipc
