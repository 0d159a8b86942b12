#pragma once
// Protects small secrets at rest for the current user: only someone who can read
// the user's own key file can turn a protected value back. Protected values are
// raw bytes (nonce followed by the sealed text).
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "utils/result.hpp"

namespace pelmora::platform {

class DataProtector {
 public:
  virtual ~DataProtector() = default;
  virtual Result<std::string> protect(std::string_view plain) = 0;
  virtual Result<std::string> unprotect(std::string_view protected_bytes) = 0;
};

// XSalsa20-Poly1305 under a 32-byte key kept in a file of mode 0600. The key is
// made on the first protect; unprotect never makes one.
class KeyFileProtector : public DataProtector {
 public:
  explicit KeyFileProtector(std::filesystem::path key_file) : key_file_(std::move(key_file)) {}
  Result<std::string> protect(std::string_view plain) override;
  Result<std::string> unprotect(std::string_view protected_bytes) override;

 private:
  std::filesystem::path key_file_;
};

// The current user's key file: $XDG_CONFIG_HOME/ZaliqoPelmora/secret.key.
Result<std::filesystem::path> user_key_file();
// The protector for the current user, following the current configuration folder.
std::unique_ptr<DataProtector> user_data_protector();

}  // namespace pelmora::platform
