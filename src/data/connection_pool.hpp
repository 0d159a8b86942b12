#pragma once
// A fixed-size pool of SQLite connections with its own worker threads. The
// workers open connections (retrying failed openings in the background) and run
// the maintenance pass that retires idle and old connections and tops up again.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "utils/files/sqlite.hpp"
#include "utils/result.hpp"

namespace pelmora::data {

struct PoolLimits {
  std::size_t size = 10;  // connections held open; also the maximum
  std::size_t worker_threads = 3;
  std::chrono::milliseconds connection_timeout{30'000};  // building, and each wait for a connection
  std::chrono::milliseconds idle_timeout{600'000};
  std::chrono::milliseconds max_lifetime{1'800'000};
  std::chrono::milliseconds maintenance_interval{30'000};
  bool test_on_checkout = true;
};

// The text every failed wait carries.
inline constexpr const char* kPoolTimeoutText = "timed out waiting for connection";

class ConnectionPool;

// A connection taken from the pool; goes back when this holder is destroyed.
class PooledConnection {
 public:
  struct Core;
  PooledConnection(PooledConnection&&) noexcept;
  PooledConnection& operator=(PooledConnection&&) = delete;
  PooledConnection(const PooledConnection&) = delete;
  ~PooledConnection();

  sqlite::Connection& operator*() { return *connection_; }
  sqlite::Connection* operator->() { return &*connection_; }

 private:
  friend class ConnectionPool;
  PooledConnection(std::shared_ptr<Core> core, sqlite::Connection connection,
                   std::chrono::steady_clock::time_point created);

  std::shared_ptr<Core> core_;
  std::optional<sqlite::Connection> connection_;
  std::chrono::steady_clock::time_point created_;
};

class ConnectionPool {
 public:
  using Opener = std::function<Result<sqlite::Connection>()>;

  // Opens all connections, waiting at most the connection time-out. Error: the
  // time-out text, with the last opening error when there is one.
  static Result<std::unique_ptr<ConnectionPool>> build(Opener opener, PoolLimits limits);
  ~ConnectionPool();
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;

  // Waits for an idle connection that passes the checkout test, at most the time-out.
  Result<PooledConnection> get();

  // Connections currently open (idle and handed out).
  std::size_t open_connections() const;

 private:
  explicit ConnectionPool(std::shared_ptr<PooledConnection::Core> core);
  void start_workers();

  std::shared_ptr<PooledConnection::Core> core_;
  std::vector<std::thread> workers_;
};

}  // namespace pelmora::data
