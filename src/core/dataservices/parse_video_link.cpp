/*
 * Checks a share link, has the resolver fetch its record and converts the record or the error into
 * the data services' types.
 */
#include "core/dataservices/parse_video_link.hpp"

#include "core/links/zaliqo_parser.hpp"

namespace pelmora::core::dataservices {
namespace {

McpError to_mcp_error(const links::ZaliqoParseError& error) {
  switch (error.kind) {
    case links::ZaliqoParseError::Kind::InvalidLink: return McpError::invalid_link(error.message);
    case links::ZaliqoParseError::Kind::Timeout: return McpError::timeout();
    // Other kinds are folded into one, keeping their full text.
    default: return McpError::parse_failed(error.text());
  }
}

}  // namespace

Result<OlvarnVideoData, McpError> resolve_share_link(std::string_view link, const CancelFlag* cancel) {
  if (!links::is_valid_zaliqo_link(link)) return err(McpError::invalid_link(std::string(link)));
  auto record = links::ZaliqoParser(cancel).parse_share_link(link);
  // Tested before the record, so a cancel wins over a finished result and a failure it caused is
  // not reported as a parse error.
  if (cancel && cancel->cancelled()) return err(McpError::cancelled());
  if (!record) return err(to_mcp_error(record.error()));
  return links::to_video_data(*record);
}

}  // namespace pelmora::core::dataservices
