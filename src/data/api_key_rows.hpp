#pragma once
// The row form of an API key: never clear text on disk. A protected row is
// "enc:v1:" followed by Base64 of the protected bytes; older rows may still
// hold a key in clear text and are read as that key.
#include <optional>
#include <string>
#include <string_view>

#include "platform/data_protection.hpp"
#include "utils/result.hpp"

namespace pelmora::data {

inline constexpr std::string_view kProtectedKeyPrefix = "enc:v1:";

Result<std::string> protect_api_key(platform::DataProtector& protector, std::string_view key);

struct ApiKeyRow {
  enum class State { Empty, Clear, Protected, Unreadable };
  State state;
  std::optional<std::string> key;  // none for Empty and Unreadable
};

ApiKeyRow read_api_key_row(platform::DataProtector& protector, std::string_view row);

}  // namespace pelmora::data
