#pragma once
// The share-link resolver: follows a share link to its video id, then asks four
// sources in turn (local service, web detail API, share page, item-info API)
// and keeps the first answer. One parser serves one resolution.
#include <memory>
#include <string>
#include <string_view>

#include "core/links/zaliqo_link.hpp"
#include "core/links/zaliqo_record.hpp"
#include "utils/net/http_client.hpp"
#include "utils/result.hpp"

namespace pelmora {
struct Environment;
}

namespace pelmora::core::links {

using ParseOutcome = Result<ZaliqoVideoRecord, ZaliqoParseError>;

class ZaliqoParser {
 public:
  // A cancel closes the request under way; the later ones are never sent.
  explicit ZaliqoParser(const CancelFlag* cancel = nullptr);

  ParseOutcome parse_share_link(std::string_view link) const;

  // Channel 0: the local service's /parse.
  ParseOutcome fetch_from_sidecar(std::string_view canonical_video_url) const;
  // Channels 1 and 3: item key "quvex_detail" or "item_list".
  ParseOutcome fetch_quvex_json(std::string_view url, std::string_view item_key, std::string_view video_id) const;
  // Channel 2: the share page's meta tags.
  ParseOutcome fetch_share_page(std::string_view url, std::string_view video_id) const;

  std::string canonical_video_url(std::string_view video_id) const;
  std::string detail_api_url(std::string_view video_id) const;
  std::string share_page_url(std::string_view video_id) const;
  std::string item_info_url(std::string_view video_id) const;
  std::string local_service_url(std::string_view canonical_video_url) const;

 private:
  // A GET with the parser's client settings: time-out, redirect limit, default User-Agent.
  http::Request get(std::string url, http::Headers headers = {}) const;

  std::shared_ptr<const Environment> env_;
  const CancelFlag* cancel_;
};

}  // namespace pelmora::core::links
