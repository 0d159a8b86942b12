/*
 * Turns code points back into UTF-8, the reverse of for_each_code_point, leaving out values that
 * UTF-8 cannot encode.
 */
#include "ai/embedding/code_points.hpp"

#include <unicode/utf8.h>

#include <cstdint>

namespace pelmora::ai {

std::string encode_utf8(std::u32string_view code_points) {
  std::string out;
  // One byte per code point is exact for ASCII; other text makes the string grow.
  out.reserve(code_points.size());
  for (char32_t c : code_points) {
    std::uint8_t buffer[U8_MAX_LENGTH];
    std::int32_t length = 0;
    UBool error = false;
    U8_APPEND(buffer, length, U8_MAX_LENGTH, static_cast<UChar32>(c), error);
    if (error) continue;  // not a scalar value; for_each_code_point never yields one
    out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
  }
  return out;
}

}  // namespace pelmora::ai
