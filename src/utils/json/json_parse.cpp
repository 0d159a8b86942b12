#include "utils/json/json_parse.hpp"

#include <fmt/format.h>

#include <type_traits>
#include <utility>
#include <vector>

#include "utils/text/text_decoding.hpp"

namespace pelmora {
namespace {

// Builds the value from the parser's events. The parser itself keeps no call
// stack per level, so refusing the next level here bounds every later walk
// (copies, dumps, destruction) of the result too.
template <class J>
class BoundedBuilder {
 public:
  using number_integer_t = typename J::number_integer_t;
  using number_unsigned_t = typename J::number_unsigned_t;
  using number_float_t = typename J::number_float_t;
  using string_t = typename J::string_t;
  using binary_t = typename J::binary_t;

  BoundedBuilder(J& root, std::size_t max_depth, DuplicateKeys duplicates)
      : root_(root), max_depth_(max_depth), duplicates_(duplicates) {}

  bool null() { return place(J(nullptr)); }
  bool boolean(bool value) { return place(J(value)); }
  bool number_integer(number_integer_t value) { return place(J(value)); }
  bool number_unsigned(number_unsigned_t value) { return place(J(value)); }
  bool number_float(number_float_t value, const string_t&) { return place(J(value)); }
  bool string(string_t& value) { return place(J(std::move(value))); }
  bool binary(binary_t& value) { return place(J::binary(std::move(value))); }

  bool start_object(std::size_t) { return open(J::object()); }
  bool start_array(std::size_t) { return open(J::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(string_t& name) {
    auto& members = open_.back()->template get_ref<typename J::object_t&>();
    if constexpr (std::is_same_v<J, Json>) {
      // Appended past the ordered map's own look-up: no scan of earlier keys.
      using Base = std::vector<typename J::object_t::value_type>;
      auto& list = static_cast<Base&>(members);
      list.emplace_back(std::move(name), J());
      slot_ = &list.back().second;
    } else {
      auto [at, added] = members.try_emplace(std::move(name));
      if (!added && duplicates_ == DuplicateKeys::Reject) {
        error_ = fmt::format("duplicate field `{}`", at->first);
        return false;
      }
      slot_ = &at->second;
      *slot_ = J();
    }
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    if (error_.empty()) error_ = e.what();
    return false;
  }

  const std::string& error() const { return error_; }

 private:
  // Puts a finished value where the next one goes; returns where it now lives.
  J* put(J value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    J& container = *open_.back();
    if (container.is_array()) {
      container.push_back(std::move(value));
      return &container.back();
    }
    *slot_ = std::move(value);
    return slot_;
  }
  bool place(J value) {
    put(std::move(value));
    return true;
  }
  bool open(J empty) {
    if (open_.size() >= max_depth_) {
      error_ = fmt::format("JSON nested deeper than {} levels", max_depth_);
      return false;
    }
    open_.push_back(put(std::move(empty)));
    return true;
  }
  bool close() {
    open_.pop_back();
    return true;
  }

  J& root_;
  std::size_t max_depth_;
  DuplicateKeys duplicates_;
  std::vector<J*> open_;  // each points into its parent, which does not change while it is open
  J* slot_ = nullptr;
  std::string error_;
};

// The JSON library starts its messages with an id such as "[json.exception.parse_error.101] ".
std::string without_exception_id(std::string_view message) {
  if (message.starts_with("[json.exception.")) {
    auto end = message.find("] ");
    if (end != std::string_view::npos) message.remove_prefix(end + 2);
  }
  return text::preview(message);
}

template <class J>
Result<J> parse_bounded(std::string_view text, const JsonLimits& limits, DuplicateKeys duplicates) {
  if (text.size() > limits.max_bytes)
    return err(
        fmt::format("JSON text of {} bytes is longer than the limit of {} bytes", text.size(), limits.max_bytes));
  J root;
  BoundedBuilder<J> builder(root, limits.max_depth, duplicates);
  bool ok = false;
  try {
    ok = J::sax_parse(text.begin(), text.end(), &builder, nlohmann::detail::input_format_t::json, true, false);
  } catch (const std::exception& e) {
    return err(without_exception_id(e.what()));
  }
  // The parser's message quotes the token it stopped at, which can be the whole text.
  if (!ok) return err(builder.error().empty() ? std::string("invalid JSON") : without_exception_id(builder.error()));
  return root;
}

}  // namespace

Result<Json> parse_json(std::string_view text, const JsonLimits& limits) {
  return parse_bounded<Json>(text, limits, DuplicateKeys::KeepLast);
}

Result<SortedJson> parse_sorted_json(std::string_view text, const JsonLimits& limits, DuplicateKeys duplicates) {
  return parse_bounded<SortedJson>(text, limits, duplicates);
}

std::size_t count_members(const Json& object, std::string_view key) {
  if (!object.is_object()) return 0;
  std::size_t count = 0;
  for (const auto& [name, value] : object.items())
    if (name == key) ++count;
  return count;
}

const Json* last_member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const Json* found = nullptr;
  for (const auto& member : object.get_ref<const Json::object_t&>())
    if (member.first == key) found = &member.second;
  return found;
}

}  // namespace pelmora
