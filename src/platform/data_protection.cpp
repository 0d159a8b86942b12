/*
 * Encrypts and decrypts small values with libsodium under a key read from a file for each
 * operation. protect lays its output out as nonce, authentication tag and ciphertext, and
 * unprotect takes it apart by the same sizes. When the key file's location cannot be determined, a
 * stand-by protector returns that error from both operations, so callers always receive an object.
 */
#include "platform/data_protection.hpp"

#include <sodium.h>

#include <array>

#include "utils/files/key_file.hpp"

namespace fs = std::filesystem;

namespace pelmora::platform {
namespace {

using Key = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

// Wipes the key when it goes out of scope.
struct KeyHolder {
  Key bytes{};
  ~KeyHolder() { sodium_memzero(bytes.data(), bytes.size()); }
};

Status<> ensure_sodium() {
  // sodium_init returns 1 when the library is already initialised, so only a negative result is a
  // failure and repeated calls are fine.
  if (sodium_init() < 0) return err(std::string("libsodium 初始化失败"));
  return {};
}

}  // namespace

Result<std::string> KeyFileProtector::protect(std::string_view plain) {
  if (auto ready = ensure_sodium(); !ready) return err(ready.error());
  KeyHolder key;
  if (auto loaded = load_or_create_key_file(key_file_, key.bytes); !loaded) return err(loaded.error());
  // With a 24-byte nonce and a 16-byte tag, 5 bytes of text become 45.
  std::string out(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
  auto* nonce = reinterpret_cast<unsigned char*>(out.data());
  // A fresh nonce for each call: reusing one under the same key would break the encryption. Equal
  // texts therefore give different results.
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(plain.data()),
                        plain.size(), nonce, key.bytes.data());
  return out;
}

Result<std::string> KeyFileProtector::unprotect(std::string_view protected_bytes) {
  if (auto ready = ensure_sodium(); !ready) return err(ready.error());
  // Keeps the size subtractions below from wrapping around. Exactly 40 bytes passes and stands for
  // an empty text.
  if (protected_bytes.size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
    return err(std::string("受保护的数据过短"));
  KeyHolder key;
  if (auto loaded = read_key_file(key_file_, key.bytes); !loaded) return err(loaded.error());
  const auto* nonce = reinterpret_cast<const unsigned char*>(protected_bytes.data());
  const unsigned char* sealed = nonce + crypto_secretbox_NONCEBYTES;
  std::size_t sealed_size = protected_bytes.size() - crypto_secretbox_NONCEBYTES;
  std::string plain(sealed_size - crypto_secretbox_MACBYTES, '\0');
  // The tag is verified before anything is decrypted, so altered data or a different key ends in
  // the error, not in garbled text.
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), sealed, sealed_size, nonce,
                                 key.bytes.data()) != 0)
    return err(std::string("解密失败"));
  return plain;
}

Result<fs::path> user_key_file() {
  PELMORA_TRY(fs::path folder, app_config_folder());
  return folder / "secret.key";
}

namespace {

// Used when the configuration folder is unknown: every operation reports that.
class UnavailableProtector : public DataProtector {
 public:
  explicit UnavailableProtector(std::string reason) : reason_(std::move(reason)) {}
  Result<std::string> protect(std::string_view) override { return err(reason_); }
  Result<std::string> unprotect(std::string_view) override { return err(reason_); }

 private:
  std::string reason_;
};

}  // namespace

// The path is settled here, once, when the protector is made; the key itself is not read until an
// operation needs it.
std::unique_ptr<DataProtector> user_data_protector() {
  auto file = user_key_file();
  if (!file) return std::make_unique<UnavailableProtector>(file.error());
  return std::make_unique<KeyFileProtector>(*file);
}

}  // namespace pelmora::platform
