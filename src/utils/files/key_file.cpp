/*
 * Creates, reads, replaces and tidies files that hold random secrets. Creation and renewal both
 * start in write_new_key, which puts fresh bytes into a synced temporary file beside the target.
 * Creation then links that file into place, which fails if the name is taken, while renewal
 * renames it over the old key; both sync the folder last. The caller's `key` buffer sets the
 * expected file size and is filled before the file is in place, so its content counts only when
 * the call succeeds.
 */
#include "utils/files/key_file.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <system_error>

#include "utils/files/known_folders.hpp"
#include "utils/files/paths.hpp"
#include "utils/files/private_files.hpp"
#include "utils/log/logger.hpp"

namespace fs = std::filesystem;

namespace pelmora {
namespace {

// mkstemp's suffix after ".<key file name>.".
constexpr std::size_t kTempSuffix = 6;
// A temporary file this old belongs to no creation still under way.
constexpr auto kStaleAfter = std::chrono::minutes(1);

// Reads errno, so it must run before any cleanup call that could change it.
std::string system_error_text() { return std::error_code(errno, std::generic_category()).message(); }

// Owns one descriptor and closes it at the end of the scope; a negative value from a failed open
// is held but not closed.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

bool read_exactly(int fd, std::span<unsigned char> into) {
  std::size_t done = 0;
  while (done < into.size()) {
    ssize_t n = ::read(fd, into.data() + done, into.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // End of file before the buffer is full counts as failure, just like a read error.
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  // One more read must hit end of file, so a file that grew after its size was checked is refused.
  unsigned char extra = 0;
  return ::read(fd, &extra, 1) == 0;
}

// A folder entry only lasts once the folder itself is on disk.
void sync_folder(const fs::path& folder) {
  Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) (void)::fsync(dir.get());
}

bool is_temp_key_name(const std::string& name) {
  // ".<something>.key.XXXXXX"
  if (name.size() < 2 + kTempSuffix || name.front() != '.') return false;
  // For ".data.key.Ab12Cd" (16 characters) this takes 9 characters from index 1, "data.key."; the
  // length test below demands something before ".key.".
  const std::string stem = name.substr(1, name.size() - 1 - kTempSuffix);
  return stem.size() > 5 && stem.ends_with(".key.");
}

// Fresh random bytes for `key`, written to a private temporary file beside `file`;
// the temporary file's path.
Result<std::string> write_new_key(const fs::path& file, std::span<unsigned char> key) {
  if (auto folder = ensure_private_folder(file.parent_path()); !folder)
    return err("无法创建密钥目录: " + folder.error());
  // The temporary file shares the target's folder because link and rename work only within one
  // file system.
  std::string temp = (file.parent_path() / ("." + file.filename().string() + ".XXXXXX")).string();
  int raw = ::mkstemp(temp.data());  // mode 0600
  if (raw < 0) return err("无法创建密钥文件: " + system_error_text());
  // Must come before random bytes are drawn. A repeated call returns 1, so only a negative result
  // is a failure.
  if (sodium_init() < 0) {
    ::close(raw);
    ::unlink(temp.c_str());
    return err(std::string("libsodium 初始化失败"));
  }
  randombytes_buf(key.data(), key.size());
  bool written;
  std::string write_error;
  {
    Fd fd(raw);
    // A short write counts as failure too, and the fsync puts the bytes on disk before the file
    // gets its final name.
    written = ::fchmod(fd.get(), S_IRUSR | S_IWUSR) == 0 &&
              ::write(fd.get(), key.data(), key.size()) == static_cast<ssize_t>(key.size()) && ::fsync(fd.get()) == 0;
    // The text is taken inside the block, before the destructor's close can change errno.
    if (!written) write_error = system_error_text();
  }
  if (!written) {
    ::unlink(temp.c_str());
    return err("无法写入密钥文件: " + write_error);
  }
  return temp;
}

Status<> create_key(const fs::path& file, std::span<unsigned char> key) {
  PELMORA_TRY(const std::string temp, write_new_key(file, key));
  // link never overwrites: if another process has put its key there meanwhile, this fails with
  // EEXIST and that key stays.
  int linked = ::link(temp.c_str(), file.c_str());
  // Kept because the unlink below may change errno. The temporary name goes in either case; after
  // a successful link the data lives on under `file`.
  int link_errno = errno;
  ::unlink(temp.c_str());
  if (linked == 0) {
    sync_folder(file.parent_path());
    return {};
  }
  // The race was lost: the winner's key replaces our unused random bytes in `key`.
  if (link_errno == EEXIST) return read_key_file(file, key);
  errno = link_errno;
  return err("无法写入密钥文件: " + system_error_text());
}

}  // namespace

Result<fs::path> app_config_folder() {
  auto config = config_dir();
  if (!config) return err(std::string("无法获取配置目录"));
  return *config / kDataRootName;
}

Status<> read_key_file(const fs::path& file, std::span<unsigned char> key) {
  // No link is followed, and opening a FIFO or a device must not wait for a writer.
  Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) return err("无法读取密钥文件: " + system_error_text());
  // The checks look at the open descriptor, not the path, so they describe the very file that is
  // read even if the path is replaced meanwhile.
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return err("无法读取密钥文件: " + system_error_text());
  if (!S_ISREG(info.st_mode) || info.st_size != static_cast<off_t>(key.size())) return err(std::string("密钥文件无效"));
  if (info.st_uid != ::geteuid()) return err(std::string("密钥文件不属于当前用户"));
  // Any group or other bit triggers this, so 0640 is tightened while 0400 passes unchanged. The
  // owner was checked first, so only the user's own file is altered.
  if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    log::warn("密钥文件 {} 的权限为 {:o}，其他用户可能已读取该密钥；已改为 600", file.string(), info.st_mode & 07777);
    if (::fchmod(fd.get(), S_IRUSR | S_IWUSR) != 0) return err("无法收紧密钥文件的权限: " + system_error_text());
  }
  if (!read_exactly(fd.get(), key)) return err(std::string("密钥文件无效"));
  return {};
}

Status<> load_or_create_key_file(const fs::path& file, std::span<unsigned char> key) {
  struct stat info {};
  // lstat sees a dangling link as an entry, so it leads to read_key_file, which refuses links, and
  // not to a new key. Other lstat errors go there as well and are reported by its open.
  if (::lstat(file.c_str(), &info) != 0 && errno == ENOENT) return create_key(file, key);
  return read_key_file(file, key);
}

Status<> renew_key_file(const fs::path& file, std::span<unsigned char> key) {
  PELMORA_TRY(const std::string temp, write_new_key(file, key));
  // Unlike link, rename replaces an existing entry atomically, which renewal needs.
  if (::rename(temp.c_str(), file.c_str()) != 0) {
    const std::string reason = system_error_text();
    ::unlink(temp.c_str());
    return err("无法写入密钥文件: " + reason);
  }
  sync_folder(file.parent_path());
  return {};
}

void tidy_key_folder(const fs::path& folder) {
  struct stat info {};
  // A folder that does not exist is left that way; without this test ensure_private_folder would
  // be asked for it at every start.
  if (::lstat(folder.c_str(), &info) != 0) return;
  (void)ensure_private_folder(folder);
  std::error_code ec;
  const auto now = fs::file_time_type::clock::now();
  for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!is_temp_key_name(name)) continue;
    std::error_code entry_ec;
    if (!it->is_regular_file(entry_ec) || entry_ec) continue;
    auto written = fs::last_write_time(it->path(), entry_ec);
    // A younger file may belong to another process between mkstemp and link: one written 30
    // seconds ago stays, one from two minutes ago goes.
    if (entry_ec || now - written < kStaleAfter) continue;
    fs::remove(it->path(), entry_ec);
  }
}

}  // namespace pelmora
