#pragma once
// One ordered record of events and whatever else a test notes (waits, calls),
// so a test sees exactly what happened in which order without waiting for real.
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "ipc/events.hpp"

namespace pelmora::testing {

struct Timeline : ipc::EventSink {
  std::mutex mutex;
  std::vector<std::string> steps;

  void add(std::string step) {
    std::lock_guard lock(mutex);
    steps.push_back(std::move(step));
  }
  // "event <name> <json>".
  void emit(std::string_view name, const Json& payload) override {
    add("event " + std::string(name) + " " + dump_json(payload));
  }
  // The steps so far; the record starts empty again.
  std::vector<std::string> take() {
    std::lock_guard lock(mutex);
    return std::exchange(steps, {});
  }
};

}  // namespace pelmora::testing
