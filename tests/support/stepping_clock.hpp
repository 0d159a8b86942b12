#pragma once
// A clock for the queue's time stamps: every reading is one millisecond after
// the one before, so a stamp set by an operation differs from every older one.
#include <atomic>
#include <chrono>
#include <memory>

#include "utils/system/clock.hpp"

namespace pelmora::data::testing {

class SteppingClock {
 public:
  explicit SteppingClock(SystemTime start) : state_(std::make_shared<State>(start)) {
    Clock clock;
    auto state = state_;
    clock.now = [state] {
      auto step = state->readings.fetch_add(1);
      return state->start + std::chrono::milliseconds(step);
    };
    install_clock(std::move(clock));
  }
  ~SteppingClock() { install_clock(Clock{}); }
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
