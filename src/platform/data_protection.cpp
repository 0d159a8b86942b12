#include "platform/data_protection.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/known_folders.hpp"
#include "utils/paths.hpp"

namespace fs = std::filesystem;

namespace pelmora::platform {
namespace {

using Key = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

// Wipes the key when it goes out of scope.
struct KeyHolder {
  Key bytes{};
  ~KeyHolder() { sodium_memzero(bytes.data(), bytes.size()); }
};

std::string system_error_text() { return std::error_code(errno, std::generic_category()).message(); }

Status<> ensure_sodium() {
  if (sodium_init() < 0) return err(std::string("libsodium 初始化失败"));
  return {};
}

// Reads exactly one key from a regular file; anything else is refused, never replaced.
Status<> read_key(const fs::path& file, Key& key) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return err("无法读取密钥文件: " + system_error_text());
  struct stat info {};
  bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                 info.st_size == static_cast<off_t>(key.size());
  ssize_t got = regular ? ::read(fd, key.data(), key.size()) : -1;
  ::close(fd);
  if (!regular || got != static_cast<ssize_t>(key.size())) return err(std::string("密钥文件无效"));
  return {};
}

// Writes a fresh key to a private temporary file and links it into place, so a
// reader never sees half a key and two racing processes agree on one key.
Status<> create_key(const fs::path& file, Key& key) {
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  if (ec) return err("无法创建密钥目录: " + ec.message());
  std::string temp = (file.parent_path() / ".secret.key.XXXXXX").string();
  int fd = ::mkstemp(temp.data());  // mode 0600
  if (fd < 0) return err("无法创建密钥文件: " + system_error_text());
  randombytes_buf(key.data(), key.size());
  bool written = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 &&
                 ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && ::fsync(fd) == 0;
  std::string write_error = written ? "" : system_error_text();
  ::close(fd);
  if (!written) {
    ::unlink(temp.c_str());
    return err("无法写入密钥文件: " + write_error);
  }
  int linked = ::link(temp.c_str(), file.c_str());
  int link_errno = errno;
  ::unlink(temp.c_str());
  if (linked == 0) return {};
  if (link_errno == EEXIST) return read_key(file, key);
  errno = link_errno;
  return err("无法写入密钥文件: " + system_error_text());
}

Status<> load_or_create_key(const fs::path& file, Key& key) {
  struct stat info {};
  if (::lstat(file.c_str(), &info) != 0 && errno == ENOENT) return create_key(file, key);
  return read_key(file, key);
}

}  // namespace

Result<std::string> KeyFileProtector::protect(std::string_view plain) {
  if (auto ready = ensure_sodium(); !ready) return err(ready.error());
  KeyHolder key;
  if (auto loaded = load_or_create_key(key_file_, key.bytes); !loaded) return err(loaded.error());
  std::string out(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
  auto* nonce = reinterpret_cast<unsigned char*>(out.data());
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(plain.data()),
                        plain.size(), nonce, key.bytes.data());
  return out;
}

Result<std::string> KeyFileProtector::unprotect(std::string_view protected_bytes) {
  if (auto ready = ensure_sodium(); !ready) return err(ready.error());
  if (protected_bytes.size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
    return err(std::string("受保护的数据过短"));
  KeyHolder key;
  if (auto loaded = read_key(key_file_, key.bytes); !loaded) return err(loaded.error());
  const auto* nonce = reinterpret_cast<const unsigned char*>(protected_bytes.data());
  const unsigned char* sealed = nonce + crypto_secretbox_NONCEBYTES;
  std::size_t sealed_size = protected_bytes.size() - crypto_secretbox_NONCEBYTES;
  std::string plain(sealed_size - crypto_secretbox_MACBYTES, '\0');
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), sealed, sealed_size, nonce,
                                 key.bytes.data()) != 0)
    return err(std::string("解密失败"));
  return plain;
}

Result<fs::path> user_key_file() {
  auto config = config_dir();
  if (!config) return err(std::string("无法获取配置目录"));
  return *config / kDataRootName / "secret.key";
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

std::unique_ptr<DataProtector> user_data_protector() {
  auto file = user_key_file();
  if (!file) return std::make_unique<UnavailableProtector>(file.error());
  return std::make_unique<KeyFileProtector>(*file);
}

}  // namespace pelmora::platform
