/*
 * Turns the body of a server reply into an OlvarnMcpResponse, or into a text naming the first
 * thing that does not fit. The whole body is parsed and searched for repeated keys before a single
 * field is read, so a repeated key is reported ahead of a wrong type. The field readers return an
 * empty optional for a missing or null member and an error for a wrong type, which PELMORA_TRY
 * hands up to the caller unchanged.
 */
#include "core/dataservices/olvarn_reply.hpp"

#include <fmt/format.h>

#include <string_view>
#include <unordered_set>

#include "utils/json/json.hpp"
#include "utils/json/json_numbers.hpp"
#include "utils/json/json_parse.hpp"

namespace pelmora::core::dataservices {
namespace {

using Value = Json;

// Any object, at any depth, that has a key twice makes the reply undecodable.
std::optional<std::string> first_duplicate_key(const Value& value) {
  if (value.is_array()) {
    for (const auto& item : value)
      if (auto found = first_duplicate_key(item)) return found;
  } else if (value.is_object()) {
    // The views point at the keys held by `value`, which outlives this set.
    std::unordered_set<std::string_view> seen;
    // The keys of this object are compared before its members are entered, so an outer repeat is
    // named first: {"a":{"b":1,"b":2},"a":3} reports `a`.
    for (const auto& [key, member] : value.get_ref<const Value::object_t&>())
      if (!seen.insert(key).second) return key;
    for (const auto& [key, member] : value.get_ref<const Value::object_t&>())
      if (auto found = first_duplicate_key(member)) return found;
  }
  return std::nullopt;
}

// Parses within the shared limits, failing on a key that occurs twice in one object.
Result<Value> parse_without_duplicates(std::string_view body) {
  PELMORA_TRY(Value value, parse_json(body));
  if (auto duplicate = first_duplicate_key(value)) return err(fmt::format("duplicate field `{}`", *duplicate));
  return value;
}

std::string type_error(std::string_view key, std::string_view expected) {
  return fmt::format("invalid type for field `{}`, expected {}", key, expected);
}

// A present, non-null member (null counts as absent).
const Value* present(const Value& object, std::string_view key) {
  auto it = object.find(key);
  // The pointer leads into `object` and is good only while that lives.
  return it == object.end() || it->is_null() ? nullptr : &*it;
}

// {"title": null} gives an empty optional, {"title": 5} the error "invalid type for field `title`,
// expected a string".
Result<std::optional<std::string>> optional_text(const Value& object, std::string_view key) {
  const Value* v = present(object, key);
  if (!v) return std::optional<std::string>{};
  if (!v->is_string()) return err(type_error(key, "a string"));
  return std::optional<std::string>(v->get<std::string>());
}

Result<std::optional<std::uint64_t>> optional_count(const Value& object, std::string_view key) {
  const Value* v = present(object, key);
  if (!v) return std::optional<std::uint64_t>{};
  auto count = as_u64(*v);
  if (!count) return err(type_error(key, "u64"));
  return count;
}

// The order of the reads decides which of several wrong fields is reported, whatever their order
// in the reply. Defaults replace only absent or null values: a title of "" stays empty. The cover
// address and the duration get no default, so their absence stays visible to the caller.
Result<links::OlvarnVideoData> read_item(const Value& item) {
  if (!item.is_object()) return err(std::string("invalid type for a video item, expected an object"));
  links::OlvarnVideoData video;
  PELMORA_TRY(auto video_url, optional_text(item, "video_url"));
  PELMORA_TRY(auto title, optional_text(item, "title"));
  PELMORA_TRY(auto author, optional_text(item, "author"));
  PELMORA_TRY(auto likes, optional_count(item, "likes"));
  PELMORA_TRY(auto comments, optional_count(item, "comments"));
  PELMORA_TRY(auto shares, optional_count(item, "shares"));
  PELMORA_TRY(auto cover_url, optional_text(item, "cover_url"));
  PELMORA_TRY(auto duration, optional_count(item, "duration"));
  video.video_url = video_url.value_or("");
  video.title = title.value_or("未知标题");
  video.author = author.value_or("未知作者");
  video.likes = likes.value_or(0);
  video.comments = comments.value_or(0);
  video.shares = shares.value_or(0);
  video.cover_url = std::move(cover_url);
  video.duration = duration;
  return video;
}

}  // namespace

Result<OlvarnMcpResponse> decode_olvarn_reply(std::string_view body) {
  PELMORA_TRY(Value reply, parse_without_duplicates(body));
  if (!reply.is_object()) return err(std::string("invalid type for the reply, expected an object"));
  OlvarnMcpResponse out;

  // Looked up with find instead of present(), so a null here is a type error; only a missing key
  // leaves `success` false.
  if (auto it = reply.find("success"); it != reply.end()) {
    if (!it->is_boolean()) return err(type_error("success", "a boolean"));
    out.success = it->get<bool>();
  }
  // Missing or null gives an empty list, while one bad item fails the whole reply.
  if (const Value* videos = present(reply, "videos")) {
    if (!videos->is_array()) return err(type_error("videos", "a sequence"));
    for (const auto& item : *videos) {
      PELMORA_TRY(auto video, read_item(item));
      out.videos.push_back(std::move(video));
    }
  }
  PELMORA_TRY(out.total, optional_count(reply, "total"));
  PELMORA_TRY(out.error, optional_text(reply, "error"));
  return out;
}

}  // namespace pelmora::core::dataservices
