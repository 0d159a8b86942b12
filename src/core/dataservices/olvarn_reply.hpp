#pragma once
// Strict reading of the Olvarn server's replies: every present value must have
// its exact type, and no key may occur twice in one object.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/links/olvarn_video_data.hpp"
#include "utils/result.hpp"

namespace pelmora::core::dataservices {

struct OlvarnMcpResponse {
  bool success = false;
  std::vector<links::OlvarnVideoData> videos;  // missing fields already given their defaults
  std::optional<std::uint64_t> total;
  std::optional<std::string> error;
};

// Fails with a description of the first thing that does not fit.
Result<OlvarnMcpResponse> decode_olvarn_reply(std::string_view body);

}  // namespace pelmora::core::dataservices
