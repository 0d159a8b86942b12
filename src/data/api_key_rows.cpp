/*
 * Converts an API key between clear text and its stored row. Writing protects first and encodes
 * second; reading undoes these in reverse and reports how the row was found, so a caller can tell
 * a missing key from one it cannot decrypt.
 */
#include "data/api_key_rows.hpp"

#include "utils/text/base64.hpp"

namespace pelmora::data {

Result<std::string> protect_api_key(platform::DataProtector& protector, std::string_view key) {
  PELMORA_TRY(auto bytes, protector.protect(key));
  return std::string(kProtectedKeyPrefix) + to_base64(bytes);
}

ApiKeyRow read_api_key_row(platform::DataProtector& protector, std::string_view row) {
  if (row.empty()) return {ApiKeyRow::State::Empty, std::nullopt};
  // Without the prefix the whole row is the key, returned unchanged.
  if (row.substr(0, kProtectedKeyPrefix.size()) != kProtectedKeyPrefix)
    return {ApiKeyRow::State::Clear, std::string(row)};
  auto bytes = from_base64(row.substr(kProtectedKeyPrefix.size()));
  if (!bytes) return {ApiKeyRow::State::Unreadable, std::nullopt};
  auto key = protector.unprotect(*bytes);
  if (!key) return {ApiKeyRow::State::Unreadable, std::nullopt};
  if (key->empty()) return {ApiKeyRow::State::Empty, std::nullopt};
  return {ApiKeyRow::State::Protected, std::move(*key)};
}

}  // namespace pelmora::data
