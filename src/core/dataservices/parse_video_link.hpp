#pragma once
// Link resolution as a data-service operation: the resolver's record and
// errors in the data services' terms.
#include <string_view>

#include "core/dataservices/mcp_client.hpp"

namespace pelmora::core::dataservices {

// Share link -> video record, through the resolver; an invalid link sends nothing.
// A cancel ends it with McpError::cancelled().
Result<OlvarnVideoData, McpError> resolve_share_link(std::string_view link, const CancelFlag* cancel = nullptr);

}  // namespace pelmora::core::dataservices
