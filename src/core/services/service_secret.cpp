/*
 * Gives one 32-byte key file three uses: load or create it, replace it, or only read it. Each
 * fills a local buffer, which as_header_text turns into hex.
 */
#include "core/services/service_secret.hpp"

#include <sodium.h>

#include <array>

#include "utils/files/key_file.hpp"

namespace pelmora::core::services {

Result<std::filesystem::path> service_secret_file() {
  PELMORA_TRY(std::filesystem::path folder, app_config_folder());
  return folder / "services.key";
}

namespace {

using SecretBytes = std::array<unsigned char, 32>;

// Wipes the caller's bytes after converting them, so a second call on the same buffer would give
// only zeros.
std::string as_header_text(SecretBytes& bytes) {
  // sodium_bin2hex also writes a terminating zero: 32 bytes need 64 digits plus 1, so 65.
  std::string hex(bytes.size() * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), bytes.data(), bytes.size());
  sodium_memzero(bytes.data(), bytes.size());
  hex.pop_back();  // the terminating zero
  return hex;
}

}  // namespace

Result<std::string> service_secret() {
  PELMORA_TRY(std::filesystem::path file, service_secret_file());
  SecretBytes bytes{};
  if (auto loaded = load_or_create_key_file(file, bytes); !loaded) return err(loaded.error());
  return as_header_text(bytes);
}

Result<std::string> renew_service_secret() {
  PELMORA_TRY(std::filesystem::path file, service_secret_file());
  SecretBytes bytes{};
  if (auto renewed = renew_key_file(file, bytes); !renewed) return err(renewed.error());
  return as_header_text(bytes);
}

void add_service_secret(http::Headers& headers) {
  auto file = service_secret_file();
  if (!file) return;
  SecretBytes bytes{};
  if (read_key_file(*file, bytes)) headers.emplace_back(std::string(kServiceSecretHeader), as_header_text(bytes));
}

}  // namespace pelmora::core::services
