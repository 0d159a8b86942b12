#pragma once
// Turns JSON argument values into native types. Failure texts describe the
// mismatch the way the page's developers see it: what was found, what was expected.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "utils/json/json.hpp"
#include "utils/result.hpp"

namespace pelmora {

// "string \"x\"", "integer `5`", "floating point `5.0`", "null", "sequence", "map", "boolean `true`".
std::string describe_json_value(const Json& value);
std::string invalid_type(const Json& found, std::string_view expected);

template <class T, class Enable = void>
struct ValueDecoder;  // specialise: static Result<T> decode(const Json&)

template <>
struct ValueDecoder<std::string> {
  static Result<std::string> decode(const Json& v);
};
// A file-system path the page names: text that the system takes whole. A NUL
// would end it early, so that another file than the one named is read or
// written: such a path is refused where it enters.
struct PathText {
  std::string text;
};
template <>
struct ValueDecoder<PathText> {
  static Result<PathText> decode(const Json& v);
};

template <>
struct ValueDecoder<bool> {
  static Result<bool> decode(const Json& v);
};
template <>
struct ValueDecoder<std::uint8_t> {
  static Result<std::uint8_t> decode(const Json& v);
};
template <>
struct ValueDecoder<std::uint32_t> {
  static Result<std::uint32_t> decode(const Json& v);
};
template <>
struct ValueDecoder<std::int32_t> {
  static Result<std::int32_t> decode(const Json& v);
};
template <>
struct ValueDecoder<std::uint64_t> {
  static Result<std::uint64_t> decode(const Json& v);
};
template <>
struct ValueDecoder<std::int64_t> {
  static Result<std::int64_t> decode(const Json& v);
};
template <>
struct ValueDecoder<double> {
  static Result<double> decode(const Json& v);
};
template <>
struct ValueDecoder<float> {
  static Result<float> decode(const Json& v);
};

// null or absent: no value; anything else as the inner kind.
template <class T>
struct ValueDecoder<std::optional<T>> {
  static Result<std::optional<T>> decode(const Json& v) {
    if (v.is_null()) return std::optional<T>{};
    auto inner = ValueDecoder<T>::decode(v);
    if (!inner) return err(std::move(inner).error());
    return std::optional<T>(std::move(*inner));
  }
};

template <class T>
struct ValueDecoder<std::vector<T>> {
  static Result<std::vector<T>> decode(const Json& v) {
    if (!v.is_array()) return err(invalid_type(v, "a sequence"));
    std::vector<T> out;
    out.reserve(v.size());
    for (const auto& item : v) {
      auto one = ValueDecoder<T>::decode(item);
      if (!one) return err(std::move(one).error());
      out.push_back(std::move(*one));
    }
    return out;
  }
};

// Reads the members of a record given either as an object (by name) or as an
// array of the members in declaration order.
class RecordFields {
 public:
  RecordFields(const Json& value, bool positional) : value_(value), positional_(positional) {}

  template <class T>
  Result<T> get(std::string_view name) {
    PELMORA_TRY(const Json* member, next(name));
    if (!member) {
      if constexpr (is_optional<T>::value) return T{};
      return err(missing_field(name));
    }
    return ValueDecoder<T>::decode(*member);
  }

 private:
  template <class U>
  struct is_optional : std::false_type {};
  template <class U>
  struct is_optional<std::optional<U>> : std::true_type {};

  // The member, none when absent; an error for a key given twice.
  Result<const Json*> next(std::string_view name);
  static std::string missing_field(std::string_view name);

  const Json& value_;
  bool positional_;
  std::size_t index_ = 0;
};

// A record decodable from arguments: specialise RecordCodec<R> with
//   static constexpr std::string_view name;       // e.g. "AppSettings"
//   static constexpr std::size_t members;          // e.g. 14
//   static Result<R> decode(RecordFields& fields);
template <class R>
struct RecordCodec;

std::string record_length_error(std::size_t found, std::string_view name, std::size_t members);

template <class R>
struct ValueDecoder<R, std::void_t<decltype(RecordCodec<R>::members)>> {
  static Result<R> decode(const Json& v) {
    const std::string expected = "struct " + std::string(RecordCodec<R>::name);
    if (v.is_array()) {
      if (v.size() != RecordCodec<R>::members)
        return err(record_length_error(v.size(), RecordCodec<R>::name, RecordCodec<R>::members));
      RecordFields fields(v, true);
      return RecordCodec<R>::decode(fields);
    }
    if (!v.is_object()) return err(invalid_type(v, expected));
    RecordFields fields(v, false);
    return RecordCodec<R>::decode(fields);
  }
};

}  // namespace pelmora
