#pragma once
// Reading whole numbers out of parsed JSON without conversions: a fraction, a
// negative number or one beyond 64 bits is not a count.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>

namespace pelmora {

// Both JSON forms (order-keeping and sorted) have the same number kinds.
template <class J>
std::optional<std::uint64_t> as_u64(const J& v) {
  if (v.is_number_unsigned()) return v.template get<std::uint64_t>();
  if (v.is_number_integer() && v.template get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(v.template get<std::int64_t>());
  return std::nullopt;
}

template <class J>
std::optional<std::int64_t> as_i64(const J& v) {
  if (v.is_number_unsigned()) {
    if (v.template get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(v.template get<std::uint64_t>());
  }
  if (v.is_number_integer()) return v.template get<std::int64_t>();
  return std::nullopt;
}

}  // namespace pelmora
