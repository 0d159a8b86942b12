#include "data/api_key_rows.hpp"

#include <sodium.h>

namespace pelmora::data {
namespace {

std::string to_base64(std::string_view bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating zero
  return out;
}

std::optional<std::string> from_base64(std::string_view text) {
  std::string out(text.size(), '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  out.resize(length);
  return out;
}

}  // namespace

Result<std::string> protect_api_key(platform::DataProtector& protector, std::string_view key) {
  PELMORA_TRY(auto bytes, protector.protect(key));
  return std::string(kProtectedKeyPrefix) + to_base64(bytes);
}

ApiKeyRow read_api_key_row(platform::DataProtector& protector, std::string_view row) {
  if (row.empty()) return {ApiKeyRow::State::Empty, std::nullopt};
  if (row.substr(0, kProtectedKeyPrefix.size()) != kProtectedKeyPrefix) return {ApiKeyRow::State::Clear, std::string(row)};
  auto bytes = from_base64(row.substr(kProtectedKeyPrefix.size()));
  if (!bytes) return {ApiKeyRow::State::Unreadable, std::nullopt};
  auto key = protector.unprotect(*bytes);
  if (!key) return {ApiKeyRow::State::Unreadable, std::nullopt};
  if (key->empty()) return {ApiKeyRow::State::Empty, std::nullopt};
  return {ApiKeyRow::State::Protected, std::move(*key)};
}

}  // namespace pelmora::data
