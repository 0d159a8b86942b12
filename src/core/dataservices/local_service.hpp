#pragma once
// The local link-parsing and download service (downloads, health), reached with
// a data-service client's limits.
#include <filesystem>
#include <string_view>

#include "core/dataservices/mcp_client.hpp"

namespace pelmora::core::dataservices {

// Has the local service write the video at `video_url` to `output_path`.
Result<void, McpError> download_via_local_service(const McpClient& client, std::string_view video_url,
                                                  const std::filesystem::path& output_path);
// A 2xx answer from the service's /health.
bool local_service_healthy(const McpClient& client);

}  // namespace pelmora::core::dataservices
