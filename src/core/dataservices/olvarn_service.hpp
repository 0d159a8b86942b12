#pragma once
// The Olvarn data server: keyword search, a user's videos and its health.
#include <cstdint>
#include <string>
#include <vector>

#include "core/dataservices/mcp_client.hpp"

namespace pelmora::core::dataservices {

struct OlvarnSearchResult {
  std::vector<OlvarnVideoData> videos;
  std::uint64_t total = 0;
};

Result<OlvarnSearchResult, McpError> search_olvarn_videos(const McpClient& client, const std::string& keyword,
                                                          std::uint32_t count, std::uint32_t scroll_times);
Result<std::vector<OlvarnVideoData>, McpError> olvarn_user_videos(const McpClient& client, const std::string& user_id);
// A 2xx answer from the server's /health.
bool olvarn_server_healthy(const McpClient& client);

}  // namespace pelmora::core::dataservices
