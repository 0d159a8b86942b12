#pragma once
// JSON conventions: records keep declared key order (Json); loose objects such
// as events and request bodies are built as SortedJson, whose keys are in byte order.
#include <nlohmann/json.hpp>

#include <string>

namespace pelmora {

using Json = nlohmann::ordered_json;
using SortedJson = nlohmann::json;

// Copies a byte-order object tree into the order-keeping type (keys stay sorted).
Json to_ordered(const SortedJson& value);

// Compact text; invalid UTF-8 in strings is replaced instead of throwing.
std::string dump_json(const Json& value);
// Compact text with every non-ASCII character escaped, safe to splice into a script.
std::string dump_json_ascii(const Json& value);

// Shortest text that reads back as the same 32-bit float ("0.1" for 0.1f).
std::string float_shortest_text(float value);
// The double whose shortest text equals float_shortest_text(value), so that a
// JSON record shows 0.1 rather than 0.10000000149011612. Non-finite: null.
Json float_to_json(float value);

}  // namespace pelmora
