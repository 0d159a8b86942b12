#pragma once
// The resolver's video record and how each source's reply fills it. Replies are
// read leniently: a member of the wrong kind counts as missing.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/links/olvarn_video_data.hpp"
#include "utils/json/json.hpp"

namespace pelmora::core::links {

struct ZaliqoVideoRecord {
  std::string video_id;
  std::string play_url;
  std::string play_url_no_watermark;
  std::string title;
  std::string author;
  std::string author_id;
  std::string cover;
  std::uint64_t like_count = 0;
  std::uint64_t comment_count = 0;
  std::uint64_t share_count = 0;
  std::uint64_t duration_secs = 0;
  std::int64_t create_time = 0;
};

// One item of the platform's web detail or item-info API; never fails.
ZaliqoVideoRecord parse_quvex_item(const SortedJson& item, std::string_view video_id);

// The `data` member of the local service's /parse reply (any JSON value).
ZaliqoVideoRecord record_from_local_service(const SortedJson& data);

// The record as the data services hand it on.
OlvarnVideoData to_video_data(const ZaliqoVideoRecord& record);

}  // namespace pelmora::core::links
