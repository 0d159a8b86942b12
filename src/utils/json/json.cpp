/*
 * Rebuilds sorted JSON trees as order-keeping ones, writes values as text and gives floats a short
 * decimal form. The tree copy calls itself for each nested value, so its stack use grows with the
 * depth of the input. float_to_json prints through float_shortest_text and reads that text back as
 * a double.
 */
#include "utils/json/json.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace pelmora {

Json to_ordered(const SortedJson& value) {
  switch (value.type()) {
    case SortedJson::value_t::object: {
      Json out = Json::object();
      for (const auto& [k, v] : value.items()) out[k] = to_ordered(v);
      return out;
    }
    case SortedJson::value_t::array: {
      Json out = Json::array();
      for (const auto& v : value) out.push_back(to_ordered(v));
      return out;
    }
    case SortedJson::value_t::string: return value.get<std::string>();
    case SortedJson::value_t::boolean: return value.get<bool>();
    case SortedJson::value_t::number_integer: return value.get<std::int64_t>();
    case SortedJson::value_t::number_unsigned: return value.get<std::uint64_t>();
    case SortedJson::value_t::number_float: return value.get<double>();
    // Null lands here, and so do binary and discarded values, which come out as null too.
    default: return nullptr;
  }
}

std::string dump_json(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string dump_json_ascii(const Json& value) { return value.dump(-1, ' ', true, Json::error_handler_t::replace); }

std::string float_shortest_text(float value) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  // to_chars writes no terminating zero, so res.ptr marks where the text ends.
  return std::string(buf, res.ptr);
}

Json float_to_json(float value) {
  if (!std::isfinite(value)) return nullptr;
  std::string text = float_shortest_text(value);
  return std::strtod(text.c_str(), nullptr);
}

}  // namespace pelmora
