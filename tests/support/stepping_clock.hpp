#pragma once
// A clock for the queue's time stamps: every reading is one millisecond after
// the one before, so a stamp set by an operation differs from every older one.
#include <atomic>
#include <chrono>
#include <memory>

#include "utils/system/environment.hpp"

namespace pelmora::data::testing {

class SteppingClock {
 public:
  explicit SteppingClock(SystemTime start) : state_(std::make_shared<State>(start)) {
    Environment env;
    auto state = state_;
    env.now = [state] {
      auto step = state->readings.fetch_add(1);
      return state->start + std::chrono::milliseconds(step);
    };
    set_environment(std::move(env));
  }
  ~SteppingClock() { set_environment(Environment{}); }
  SteppingClock(const SteppingClock&) = delete;
  SteppingClock& operator=(const SteppingClock&) = delete;

 private:
  struct State {
    explicit State(SystemTime s) : start(s) {}
    SystemTime start;
    std::atomic<long long> readings{0};
  };
  std::shared_ptr<State> state_;
};

}  // namespace pelmora::data::testing
