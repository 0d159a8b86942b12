/*
 * Lets one process per folder be the first, decided by an flock on a lock file, while a Unix
 * socket beside it carries a short request and reply. A start that gets the lock binds the socket,
 * and serve later answers on it from a single thread, one client after another. A start that finds
 * the lock taken becomes the client instead. The kernel drops the lock when its holder ends, even
 * by a crash, so a leftover lock file blocks nobody.
 */
#include "platform/single_instance.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>
#include <thread>

#include "utils/files/key_file.hpp"
#include "utils/files/known_folders.hpp"
#include "utils/files/paths.hpp"
#include "utils/files/private_files.hpp"

namespace pelmora::platform {
namespace fs = std::filesystem;
namespace {

using namespace std::chrono_literals;

constexpr const char* kRequest = "show\n";
constexpr const char* kReply = "ok\n";
// A copy that holds the lock binds its socket right after taking it.
constexpr int kConnectTries = 100;
constexpr auto kConnectPause = 20ms;
// How long a start waits for the running copy's answer, and how long the running
// copy waits for a request once connected.
constexpr auto kAnswerLimit = 10s;
constexpr auto kRequestLimit = 2s;

// Reads errno, so call it before another system call can overwrite it.
std::string system_error_text() { return std::error_code(errno, std::generic_category()).message(); }

// Sole owner of a descriptor, with -1 meaning none; a move leaves -1 behind, so each descriptor is
// closed once.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept {
    reset(other.release());
    return *this;
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// The path must leave room for its terminating zero: with Linux's 108-byte sun_path, 107 bytes fit
// and 108 give nullopt.
std::optional<sockaddr_un> socket_address(const fs::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& text = path.native();
  if (text.size() >= sizeof address.sun_path) return std::nullopt;
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

// The limit applies to each single send or recv, not to the whole exchange; 2500 ms becomes 2 s
// and 500000 µs.
void set_timeout(int fd, std::chrono::milliseconds limit) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(limit.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((limit.count() % 1000) * 1000);
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

bool send_all(int fd, std::string_view text) {
  while (!text.empty()) {
    // MSG_NOSIGNAL turns a vanished peer into an error return; without it SIGPIPE could end the
    // process.
    ssize_t n = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Reads one short line; false on silence, a hang-up or anything longer.
bool read_line(int fd, std::string_view expected) {
  std::string got;
  char ch = 0;
  while (got.size() < expected.size()) {
    ssize_t n = ::recv(fd, &ch, 1, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += ch;
  }
  return got == expected;
}

// Call only while holding the lock, because the unlink would otherwise take away a running copy's
// socket. Failure gives an empty Fd.
Fd listen_at(const fs::path& path) {
  auto address = socket_address(path);
  if (!address) return Fd();
  ::unlink(path.c_str());  // left by a copy that ended without removing it
  Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0 || ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
      ::listen(fd.get(), 16) != 0)
    return Fd();
  return fd;
}

// Asks the copy that holds the lock to come forward; false when it did not answer.
bool ask_to_come_forward(const fs::path& path) {
  auto address = socket_address(path);
  if (!address) return false;
  for (int attempt = 0; attempt < kConnectTries; ++attempt) {
    // No pause before the first try, so 100 tries wait 99 × 20 ms, about 2 s in all.
    if (attempt > 0) std::this_thread::sleep_for(kConnectPause);
    Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0) return false;
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) continue;
    set_timeout(fd.get(), kAnswerLimit);
    // Once connected there is no second try; the request may sit in the queue until the running
    // copy calls serve, which the longer answer limit allows for.
    return send_all(fd.get(), kRequest) && read_line(fd.get(), kReply);
  }
  return false;
}

}  // namespace

struct InstanceLock::State {
  Fd lock;
  Fd listener;
  fs::path socket_path;
  std::thread server;
};

InstanceLock::InstanceLock(std::unique_ptr<State> state) : state_(std::move(state)) {}

InstanceLock::~InstanceLock() {
  // Shutdown wakes the thread blocked in accept4. The descriptor stays open until after the join,
  // so the thread never uses a reused number, and the lock is still held during the unlink, so a
  // successor's socket cannot be removed.
  if (state_->listener.get() >= 0) ::shutdown(state_->listener.get(), SHUT_RDWR);
  if (state_->server.joinable()) state_->server.join();
  if (state_->listener.get() >= 0) ::unlink(state_->socket_path.c_str());
}

void InstanceLock::serve(std::function<void()> come_forward) {
  // Does nothing without a listener or on a second call. The callback must not wait for the thread
  // destroying the lock, which is itself waiting in join.
  if (state_->listener.get() < 0 || state_->server.joinable()) return;
  state_->server = std::thread([listener = state_->listener.get(), come_forward = std::move(come_forward)] {
    for (;;) {
      Fd client(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
      if (client.get() < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return;  // shut down
      }
      // One silent client would otherwise hold up all later ones.
      set_timeout(client.get(), kRequestLimit);
      if (!read_line(client.get(), kRequest)) continue;
      come_forward();
      // Sent after the callback returns, so the reply means it has run; a client that has already
      // left changes nothing.
      send_all(client.get(), kReply);
    }
  });
}

Result<ClaimedInstance> claim_instance(const fs::path& folder) {
  if (auto made = ensure_private_folder(folder); !made) return err(made.error());
  const fs::path lock_path = folder / "instance.lock";
  const fs::path socket_path = folder / "instance.sock";
  // Without O_CLOEXEC a child program would inherit the descriptor and could keep the lock alive
  // after this process ends.
  Fd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600));
  if (lock.get() < 0) return err("无法打开实例锁 " + lock_path.string() + ": " + system_error_text());
  // LOCK_NB makes a taken lock fail at once with EWOULDBLOCK, the one error that means another
  // copy runs.
  if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) return err("无法锁定实例锁 " + lock_path.string() + ": " + system_error_text());
    return ClaimedInstance{InstanceClaim::Another, nullptr, ask_to_come_forward(socket_path)};
  }
  auto state = std::make_unique<InstanceLock::State>();
  state->lock = std::move(lock);
  // A failed listen does not fail the claim: this copy is still First, but later starts get no
  // answer from it.
  state->listener = listen_at(socket_path);
  state->socket_path = socket_path;
  return ClaimedInstance{InstanceClaim::First, std::make_unique<InstanceLock>(std::move(state)), false};
}

Result<fs::path> instance_folder() {
  if (auto runtime = runtime_dir()) return *runtime / kDataRootName;
  return app_config_folder();
}

}  // namespace pelmora::platform
