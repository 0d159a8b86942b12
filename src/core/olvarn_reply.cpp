/*
 * Decodes a JSON reply into typed records, strictly about types and leniently about absence. The
 * body is parsed with a watch for repeated keys, then the top-level fields are read and each video
 * goes through the item reader. The first error ends the decoding, so no partial reply is
 * returned. Keys that are not looked up here are ignored, unless they are repeated.
 */
#include "core/olvarn_reply.hpp"

#include <fmt/format.h>

#include <set>

#include "utils/json.hpp"
#include "utils/json_numbers.hpp"

namespace pelmora::core {
namespace {

using Value = nlohmann::json;

// Parses, failing on a key that occurs twice in the same object.
Result<Value> parse_without_duplicates(std::string_view body) {
  // One set of keys per object still open, innermost last, so the same key may occur at different
  // depths or in sibling objects: {"a":1,"b":{"a":2}} passes, {"a":1,"a":2} fails.
  std::vector<std::set<std::string>> open_objects;
  std::optional<std::string> duplicate;
  auto watch = [&](int, Value::parse_event_t event, Value& parsed) {
    switch (event) {
      case Value::parse_event_t::object_start:
        open_objects.emplace_back();
        break;
      case Value::parse_event_t::key:
        // insert reports false for a key already seen; only the first duplicate is kept for the
        // message.
        if (!open_objects.empty() && !open_objects.back().insert(parsed.get<std::string>()).second && !duplicate)
          duplicate = parsed.get<std::string>();
        break;
      case Value::parse_event_t::object_end:
        if (!open_objects.empty()) open_objects.pop_back();
        break;
      default:
        break;
    }
    // True keeps the value. Parsing runs on after a duplicate, so a syntax error further on is
    // reported instead of it.
    return true;
  };
  try {
    Value value = Value::parse(body.begin(), body.end(), watch);
    if (duplicate) return err(fmt::format("duplicate field `{}`", *duplicate));
    return value;
  } catch (const std::exception& e) {
    return err(std::string(e.what()));
  }
}

std::string type_error(std::string_view key, std::string_view expected) {
  return fmt::format("invalid type for field `{}`, expected {}", key, expected);
}

// A present, non-null member (null counts as absent).
const Value* present(const Value& object, std::string_view key) {
  auto it = object.find(key);
  return it == object.end() || it->is_null() ? nullptr : &*it;
}

// Three outcomes: an empty optional for an absent or null member, the text, or an error for any
// other type. Numbers are not converted to text.
Result<std::optional<std::string>> optional_text(const Value& object, std::string_view key) {
  const Value* v = present(object, key);
  if (!v) return std::optional<std::string>{};
  if (!v->is_string()) return err(type_error(key, "a string"));
  return std::optional<std::string>(v->get<std::string>());
}

// Like optional_text, but a present value that as_u64 does not accept is an error rather than a
// missing count.
Result<std::optional<std::uint64_t>> optional_count(const Value& object, std::string_view key) {
  const Value* v = present(object, key);
  if (!v) return std::optional<std::uint64_t>{};
  auto count = as_u64(*v);
  if (!count) return err(type_error(key, "u64"));
  return count;
}

Result<OlvarnVideoData> read_item(const Value& item) {
  if (!item.is_object()) return err(std::string("invalid type for a video item, expected an object"));
  OlvarnVideoData video;
  PELMORA_TRY(auto video_url, optional_text(item, "video_url"));
  PELMORA_TRY(auto title, optional_text(item, "title"));
  PELMORA_TRY(auto author, optional_text(item, "author"));
  PELMORA_TRY(auto likes, optional_count(item, "likes"));
  PELMORA_TRY(auto comments, optional_count(item, "comments"));
  PELMORA_TRY(auto shares, optional_count(item, "shares"));
  PELMORA_TRY(auto cover_url, optional_text(item, "cover_url"));
  PELMORA_TRY(auto duration, optional_count(item, "duration"));
  // Absent fields get defaults here, while a field of the wrong type has already failed the item.
  // An empty string sent by the service is kept and does not become the default title or author.
  video.video_url = video_url.value_or("");
  video.title = title.value_or("未知标题");
  video.author = author.value_or("未知作者");
  video.likes = likes.value_or(0);
  video.comments = comments.value_or(0);
  video.shares = shares.value_or(0);
  // Cover and duration stay optional, so a reader can tell a missing duration from 0.
  video.cover_url = std::move(cover_url);
  video.duration = duration;
  return video;
}

}  // namespace

Result<OlvarnMcpResponse> decode_olvarn_reply(std::string_view body) {
  PELMORA_TRY(Value reply, parse_without_duplicates(body));
  if (!reply.is_object()) return err(std::string("invalid type for the reply, expected an object"));
  OlvarnMcpResponse out;

  // Looked up directly rather than through present(), so an explicit null is a type error here,
  // unlike in the other fields. When the key is absent, the response keeps its initial value.
  if (auto it = reply.find("success"); it != reply.end()) {
    if (!it->is_boolean()) return err(type_error("success", "a boolean"));
    out.success = it->get<bool>();
  }
  // An absent or null list leaves the videos empty.
  if (const Value* videos = present(reply, "videos")) {
    if (!videos->is_array()) return err(type_error("videos", "a sequence"));
    for (const auto& item : *videos) {
      // One bad item, a null one included, fails the whole reply instead of being skipped.
      PELMORA_TRY(auto video, read_item(item));
      out.videos.push_back(std::move(video));
    }
  }
  PELMORA_TRY(out.total, optional_count(reply, "total"));
  PELMORA_TRY(out.error, optional_text(reply, "error"));
  return out;
}

}  // namespace pelmora::core
