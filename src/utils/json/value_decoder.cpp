/*
 * Decodes JSON values into native scalars, testing the kind first and then the range, and words a
 * mismatch as what was found against what was expected. The integer decoders share decode_integer
 * and differ in the target type and its label. RecordFields::next feeds record decoding with
 * pointers into the source JSON, so that value has to outlive them. For a record given as an array
 * it ignores the name and advances index_, so members must be asked for in declaration order.
 */
#include "utils/json/value_decoder.hpp"

#include <fmt/format.h>

#include <cmath>
#include <limits>

#include "utils/files/path_text.hpp"
#include "utils/json/json_parse.hpp"

namespace pelmora {
namespace {

std::string float_text(double d) {
  std::string s = Json(d).dump();
  // A non-finite double dumps as null, and the isfinite test keeps that from becoming "null.0".
  if (s.find_first_of(".eE") == std::string::npos && std::isfinite(d)) s += ".0";
  return s;
}

// For a value of the right kind but out of range: 300 read as u8 gives "invalid value: integer
// `300`, expected u8".
std::string invalid_value(const Json& found, std::string_view expected) {
  return fmt::format("invalid value: {}, expected {}", describe_json_value(found), expected);
}

// Integers must arrive as JSON integers (5.0 and 1e3 are floats) within [lo, hi].
template <class T>
Result<T> decode_integer(const Json& v, std::string_view expected) {
  // Tested first because is_number_integer is true for unsigned values as well, and one above the
  // int64 maximum would turn negative if read as int64.
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return err(invalid_value(v, expected));
    return static_cast<T>(u);
  }
  if (v.is_number_integer()) {
    auto i = v.get<std::int64_t>();
    if constexpr (std::is_unsigned_v<T>) {
      // The sign has to be tested before the cast: -1 would become 18446744073709551615, which the
      // u64 maximum lets through.
      if (i < 0) return err(invalid_value(v, expected));
      if (static_cast<std::uint64_t>(i) > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
        return err(invalid_value(v, expected));
    } else {
      // Both bounds are widened to 64 bits, so -2147483649 is refused for i32 instead of wrapping.
      if (i < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
          i > static_cast<std::int64_t>(std::numeric_limits<T>::max()))
        return err(invalid_value(v, expected));
    }
    return static_cast<T>(i);
  }
  return err(invalid_type(v, expected));
}

}  // namespace

std::string describe_json_value(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return fmt::format("boolean `{}`", v.get<bool>() ? "true" : "false");
    case Json::value_t::number_integer: return fmt::format("integer `{}`", v.get<std::int64_t>());
    case Json::value_t::number_unsigned: return fmt::format("integer `{}`", v.get<std::uint64_t>());
    case Json::value_t::number_float: return fmt::format("floating point `{}`", float_text(v.get<double>()));
    case Json::value_t::string:
      // The dump adds the quotes and escapes; with the replace handler, invalid UTF-8 in the value
      // cannot make the building of an error text throw.
      return "string " + Json(v.get<std::string>()).dump(-1, ' ', false, Json::error_handler_t::replace);
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "value";
  }
}

std::string invalid_type(const Json& found, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", describe_json_value(found), expected);
}

std::string record_length_error(std::size_t found, std::string_view name, std::size_t members) {
  return fmt::format("invalid length {}, expected struct {} with {} elements", found, name, members);
}

Result<std::string> ValueDecoder<std::string>::decode(const Json& v) {
  if (!v.is_string()) return err(invalid_type(v, "a string"));
  return v.get<std::string>();
}
Result<PathText> ValueDecoder<PathText>::decode(const Json& v) {
  PELMORA_TRY(std::string text, ValueDecoder<std::string>::decode(v));
  // The text is moved into the PathText only after the check has passed; otherwise the check's own
  // error is handed on.
  if (auto checked = check_path_text(text); !checked) return err(std::move(checked).error());
  return PathText{std::move(text)};
}
Result<bool> ValueDecoder<bool>::decode(const Json& v) {
  if (!v.is_boolean()) return err(invalid_type(v, "a boolean"));
  return v.get<bool>();
}
Result<std::uint8_t> ValueDecoder<std::uint8_t>::decode(const Json& v) { return decode_integer<std::uint8_t>(v, "u8"); }
Result<std::uint32_t> ValueDecoder<std::uint32_t>::decode(const Json& v) {
  return decode_integer<std::uint32_t>(v, "u32");
}
Result<std::int32_t> ValueDecoder<std::int32_t>::decode(const Json& v) {
  return decode_integer<std::int32_t>(v, "i32");
}
Result<std::uint64_t> ValueDecoder<std::uint64_t>::decode(const Json& v) {
  return decode_integer<std::uint64_t>(v, "u64");
}
Result<std::int64_t> ValueDecoder<std::int64_t>::decode(const Json& v) {
  return decode_integer<std::int64_t>(v, "i64");
}
Result<double> ValueDecoder<double>::decode(const Json& v) {
  // Integers are numbers too, so 5 is accepted and becomes 5.0; beyond 2^53 an integer may be
  // rounded.
  if (!v.is_number()) return err(invalid_type(v, "f64"));
  return v.get<double>();
}
Result<float> ValueDecoder<float>::decode(const Json& v) {
  if (!v.is_number()) return err(invalid_type(v, "f32"));
  return static_cast<float>(v.get<double>());
}

Result<const Json*> RecordFields::next(std::string_view name) {
  if (positional_) {
    // Running past the end counts as an absent member, which get turns into an empty optional or a
    // missing-field error.
    if (index_ >= value_.size()) return static_cast<const Json*>(nullptr);
    return &value_[index_++];
  }
  // The parse keeps a key given twice; a record takes each member once.
  if (count_members(value_, name) > 1) return err(fmt::format("duplicate field `{}`", name));
  // find stops at the first match, so without the count above an earlier duplicate would win
  // unnoticed.
  auto it = value_.find(name);
  return it == value_.end() ? nullptr : &*it;
}

std::string RecordFields::missing_field(std::string_view name) { return fmt::format("missing field `{}`", name); }

}  // namespace pelmora
