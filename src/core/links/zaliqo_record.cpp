/*
 * Maps two JSON shapes, the platform's nested item and the local service's flat object, onto one
 * record, and that record onto the front end's type. Lookups give a null pointer for whatever is
 * absent, and the readers turn null or a wrong type into a fallback, so the mapping has no error
 * path: an incomplete reply gives an incomplete record.
 */
#include "core/links/zaliqo_record.hpp"

#include "utils/json/json_numbers.hpp"
#include "utils/text/replace_all.hpp"

namespace pelmora::core::links {
namespace {

// The pointer returned leads into `value`, so it is good only as long as that JSON lives.
const SortedJson* member(const SortedJson* value, std::string_view key) {
  if (!value || !value->is_object()) return nullptr;
  auto it = value->find(key);
  return it == value->end() ? nullptr : &*it;
}

const SortedJson* path(const SortedJson& root, std::initializer_list<std::string_view> keys) {
  const SortedJson* at = &root;
  // Once a key is missing the pointer stays null through the remaining keys, so an item without
  // "video" needs no check of its own.
  for (auto key : keys) at = member(at, key);
  return at;
}

std::string text_or(const SortedJson* value, std::string fallback) {
  return value && value->is_string() ? value->get<std::string>() : std::move(fallback);
}

// A missing value and one that as_u64 cannot give both count as 0, so a 0 in the record does not
// prove that the reply said 0.
std::uint64_t count_or_zero(const SortedJson* value) { return value ? as_u64(*value).value_or(0) : 0; }

std::int64_t integer_or_zero(const SortedJson* value) { return value ? as_i64(*value).value_or(0) : 0; }

// The first element of a URL list, when the list starts with a text.
std::string first_text(const SortedJson* list) {
  if (!list || !list->is_array() || list->empty() || !(*list)[0].is_string()) return {};
  return (*list)[0].get<std::string>();
}

}  // namespace

ZaliqoVideoRecord parse_quvex_item(const SortedJson& item, std::string_view video_id) {
  ZaliqoVideoRecord r;
  r.video_id = std::string(video_id);
  r.play_url = first_text(path(item, {"video", "play_addr", "url_list"}));
  // An address with "/playwm/" becomes one with "/play/"; one without "playwm" stays as it is.
  r.play_url_no_watermark = replace_all(r.play_url, "playwm", "play");
  r.title = text_or(member(&item, "desc"), "");
  r.author = text_or(path(item, {"author", "nickname"}), "未知");
  // The short_id is read only when unique_id is missing or is not text.
  const SortedJson* unique_id = path(item, {"author", "unique_id"});
  r.author_id = unique_id && unique_id->is_string() ? unique_id->get<std::string>()
                                                    : text_or(path(item, {"author", "short_id"}), "");
  r.cover = first_text(path(item, {"video", "cover", "url_list"}));
  r.like_count = count_or_zero(path(item, {"statistics", "digg_count"}));
  r.comment_count = count_or_zero(path(item, {"statistics", "comment_count"}));
  r.share_count = count_or_zero(path(item, {"statistics", "share_count"}));
  // Whole seconds, rounded down: 15999 gives 15. The local service's value below is taken
  // undivided.
  r.duration_secs = count_or_zero(path(item, {"video", "duration"})) / 1000;  // milliseconds
  r.create_time = integer_or_zero(member(&item, "create_time"));
  return r;
}

// Sets neither the author id nor the creation time, and uses one address for both play fields.
ZaliqoVideoRecord record_from_local_service(const SortedJson& data) {
  ZaliqoVideoRecord r;
  r.video_id = text_or(member(&data, "video_id"), "");
  r.play_url = text_or(member(&data, "download_url"), "");
  r.play_url_no_watermark = r.play_url;
  r.title = text_or(member(&data, "title"), "");
  r.author = text_or(member(&data, "author"), "未知");
  r.cover = text_or(member(&data, "cover"), "");
  r.like_count = count_or_zero(member(&data, "likes"));
  r.comment_count = count_or_zero(member(&data, "comments"));
  r.share_count = count_or_zero(member(&data, "shares"));
  r.duration_secs = count_or_zero(member(&data, "duration"));  // seconds
  return r;
}

OlvarnVideoData to_video_data(const ZaliqoVideoRecord& record) {
  OlvarnVideoData out;
  out.video_url = record.play_url_no_watermark;
  out.title = record.title;
  out.author = record.author;
  out.likes = record.like_count;
  out.comments = record.comment_count;
  out.shares = record.share_count;
  // Both optional fields are filled in every case, so an unknown cover arrives as an empty text
  // and an unknown duration as 0, not as absent.
  out.cover_url = record.cover;
  out.duration = record.duration_secs;
  return out;
}

}  // namespace pelmora::core::links
