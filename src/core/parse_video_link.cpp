// Link resolution as a data-service operation: the resolver's record and
// errors in the data services' terms.
#include "core/mcp_client.hpp"
#include "core/zaliqo_parser.hpp"

namespace pelmora::core {
namespace {

McpError to_mcp_error(const ZaliqoParseError& error) {
  switch (error.kind) {
    case ZaliqoParseError::Kind::InvalidLink:
      return McpError::invalid_link(error.message);
    case ZaliqoParseError::Kind::Timeout:
      return McpError::timeout();
    default:
      return McpError::parse_failed(error.text());
  }
}

}  // namespace

Result<OlvarnVideoData, McpError> McpClient::parse_video_link(std::string_view link) const {
  if (!is_valid_zaliqo_link(link)) return err(McpError::invalid_link(std::string(link)));
  auto record = ZaliqoParser().parse_share_link(link);
  if (!record) return err(to_mcp_error(record.error()));
  return to_video_data(*record);
}

}  // namespace pelmora::core
