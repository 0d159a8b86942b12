/*
 * Keeps a fixed number of SQLite connections open and lends them out, with the shared state in one
 * Core guarded by its mutex. Worker threads loop over maintenance and opening and put what they
 * open on the idle list; get takes from the front of that list, and a holder's destructor returns
 * the connection to its end. Connections are opened, tested and closed with the mutex released, so
 * a slow SQLite call does not hold up other threads. Pool, workers and holders share ownership of
 * the Core, so a holder may outlive the pool.
 */
#include "data/connection_pool.hpp"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace pelmora::data {

using Clock = std::chrono::steady_clock;

struct PooledConnection::Core {
  struct Idle {
    sqlite::Connection connection;
    Clock::time_point created;
    Clock::time_point idle_since;
  };

  ConnectionPool::Opener opener;
  PoolLimits limits;

  std::mutex mutex;
  std::condition_variable available;  // a connection became idle
  std::condition_variable work;       // the workers have something to do
  std::deque<Idle> idle;
  std::size_t open = 0;     // idle and handed out
  std::size_t opening = 0;  // openings under way on the workers
  std::optional<std::string> last_error;
  unsigned failures = 0;
  Clock::time_point retry_after{};
  Clock::time_point next_maintenance{};
  bool stopping = false;

  // Openings under way count too; otherwise two workers would fill the same gap and exceed the
  // limit.
  bool needs_connection() const { return open + opening < limits.size; }

  std::string failure_text() const {
    std::string text = kPoolTimeoutText;
    if (last_error) text += ": " + *last_error;
    return text;
  }

  // Failed openings are retried after a growing pause so a broken path does not spin.
  static Clock::duration retry_pause(unsigned failures) {
    // The failure count is already raised when this runs, so the pauses go 100 ms, 200 ms, 400 ms
    // and so on to 3.2 s at six failures; from seven on, 6.4 s is cut to 5 s. Bounding the shift
    // keeps it from overflowing.
    auto pause = std::chrono::milliseconds(50) * (1u << std::min(failures, 7u));
    return std::min<Clock::duration>(pause, std::chrono::seconds(5));
  }

  // The unused parameter makes callers show that they hold the mutex. Lowering the count makes
  // room, and the woken worker opens a replacement.
  void forget_one(std::unique_lock<std::mutex>&) {
    --open;
    work.notify_one();
  }

  void give_back(sqlite::Connection connection, Clock::time_point created) {
    // A holder that left a transaction open must not pass it on to the next one.
    if (!connection.autocommit()) (void)connection.exec("ROLLBACK");
    // A connection still inside a transaction after the rollback is dropped rather than reused.
    bool usable = connection.autocommit();
    std::unique_lock lock(mutex);
    if (!usable) {
      forget_one(lock);
      lock.unlock();
      return;  // closed here, outside the lock
    }
    auto now = Clock::now();
    // The original creation time goes back with the connection, so max_lifetime runs on across its
    // loans.
    idle.push_back(Idle{std::move(connection), created, now});
    available.notify_one();
  }

  void maintain(std::unique_lock<std::mutex>& lock) {
    auto now = Clock::now();
    // Set before the lock is released below, so that no other worker starts the same pass.
    next_maintenance = now + limits.maintenance_interval;
    std::vector<Idle> retired;
    // Lent connections are not looked at here; their age counts once they are back on the idle
    // list.
    for (auto it = idle.begin(); it != idle.end();) {
      if (now - it->idle_since >= limits.idle_timeout || now - it->created >= limits.max_lifetime) {
        retired.push_back(std::move(*it));
        it = idle.erase(it);
      } else {
        ++it;
      }
    }
    open -= retired.size();
    lock.unlock();
    retired.clear();
    lock.lock();
    work.notify_all();
  }

  void run_worker() {
    std::unique_lock lock(mutex);
    while (!stopping) {
      auto now = Clock::now();
      if (now >= next_maintenance) {
        maintain(lock);
        continue;
      }
      if (needs_connection() && now >= retry_after) {
        ++opening;
        lock.unlock();
        auto opened = opener();
        auto created = Clock::now();
        lock.lock();
        --opening;
        if (opened) {
          idle.push_back(Idle{std::move(*opened), created, created});
          ++open;
          failures = 0;
          last_error.reset();
          available.notify_all();
        } else {
          last_error = opened.error();
          ++failures;
          // The pause is shared: no worker tries another opening before it is over.
          retry_after = Clock::now() + retry_pause(failures);
        }
        continue;
      }
      auto wake = next_maintenance;
      if (needs_connection()) wake = std::min(wake, retry_after);
      work.wait_until(lock, wake);
    }
  }
};

PooledConnection::PooledConnection(std::shared_ptr<Core> core, sqlite::Connection connection, Clock::time_point created)
    : core_(std::move(core)), connection_(std::move(connection)), created_(created) {}

PooledConnection::PooledConnection(PooledConnection&& other) noexcept
    : core_(std::move(other.core_)), connection_(std::move(other.connection_)), created_(other.created_) {
  // Moving from an optional leaves it engaged, so it is emptied by hand and the source has nothing
  // left to give back.
  other.connection_.reset();
}

PooledConnection::~PooledConnection() {
  if (core_ && connection_) core_->give_back(std::move(*connection_), created_);
}

ConnectionPool::ConnectionPool(std::shared_ptr<PooledConnection::Core> core) : core_(std::move(core)) {}

void ConnectionPool::start_workers() {
  for (std::size_t i = 0; i < core_->limits.worker_threads; ++i) {
    workers_.emplace_back([core = core_, i] {
      std::string name = "pelmora-db-" + std::to_string(i);
      pthread_setname_np(pthread_self(), name.c_str());
      core->run_worker();
    });
  }
}

Result<std::unique_ptr<ConnectionPool>> ConnectionPool::build(Opener opener, PoolLimits limits) {
  auto core = std::make_shared<PooledConnection::Core>();
  core->opener = std::move(opener);
  core->limits = limits;
  auto start = Clock::now();
  core->next_maintenance = start + limits.maintenance_interval;
  std::unique_ptr<ConnectionPool> pool(new ConnectionPool(core));
  pool->start_workers();

  // Declared after pool, so on a time-out it is released before the pool's destructor runs, which
  // locks the same mutex.
  std::unique_lock lock(core->mutex);
  bool filled =
      core->available.wait_until(lock, start + limits.connection_timeout, [&] { return core->open >= limits.size; });
  if (!filled) return err(core->failure_text());  // the pool is dropped with its workers
  return pool;
}

ConnectionPool::~ConnectionPool() {
  {
    std::lock_guard lock(core_->mutex);
    core_->stopping = true;
  }
  core_->work.notify_all();
  // Joined before the idle list is emptied, since a worker may still be finishing an opening and
  // adding its connection.
  for (auto& worker : workers_) worker.join();
  // Outlives the lock below, so the connections close without it. One still lent goes back to the
  // Core and closes with it.
  std::deque<PooledConnection::Core::Idle> closing;
  {
    std::lock_guard lock(core_->mutex);
    closing.swap(core_->idle);
    core_->open -= closing.size();
  }
}

Result<PooledConnection> ConnectionPool::get() {
  // One deadline serves the whole call, so wake-ups without a connection and failed tests do not
  // extend the waiting.
  auto deadline = Clock::now() + core_->limits.connection_timeout;
  std::unique_lock lock(core_->mutex);
  while (true) {
    if (!core_->idle.empty()) {
      auto entry = std::move(core_->idle.front());
      core_->idle.pop_front();
      lock.unlock();
      if (!core_->limits.test_on_checkout || entry.connection.exec("")) {
        return PooledConnection(core_, std::move(entry.connection), entry.created);
      }
      entry.connection = sqlite::Connection();  // failed the test: closed, a worker opens another
      lock.lock();
      core_->forget_one(lock);
      continue;
    }
    // A time-out counts only if the list is still empty, so a connection returned at the last
    // moment is handed out.
    if (core_->available.wait_until(lock, deadline) == std::cv_status::timeout && core_->idle.empty())
      return err(core_->failure_text());
  }
}

std::size_t ConnectionPool::open_connections() const {
  std::lock_guard lock(core_->mutex);
  return core_->open;
}

}  // namespace pelmora::data
