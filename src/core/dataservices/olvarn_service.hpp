#pragma once
// The Olvarn data server: keyword search and a user's videos.
#include <cstdint>
#include <string>
#include <vector>

#include "core/dataservices/mcp_client.hpp"

namespace pelmora::core::dataservices {

Result<OlvarnSearchResult, McpError> search_olvarn_videos(const McpClient& client, const std::string& keyword,
                                                          std::uint32_t count, std::uint32_t scroll_times);
Result<std::vector<OlvarnVideoData>, McpError> olvarn_user_videos(const McpClient& client, const std::string& user_id);

}  // namespace pelmora::core::dataservices
