/*
 * Collects emitted events under one mutex, so threads may emit while a test reads; readers get
 * copies, which later events do not change.
 */
#pragma once
// An event sink that keeps every event in order.
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "ipc/events.hpp"

namespace pelmora::testing {

class RecordingEventSink : public ipc::EventSink {
 public:
  void emit(std::string_view name, const Json& payload) override {
    std::lock_guard lock(mutex_);
    events_.emplace_back(std::string(name), payload);
  }
  std::vector<std::pair<std::string, Json>> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<std::string> names() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& e : events_) out.push_back(e.first);
    return out;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
  }

 private:
  // Mutable because the const readers must lock it too.
  mutable std::mutex mutex_;
  // Name and payload in order of arrival; touched only with the mutex held.
  std::vector<std::pair<std::string, Json>> events_;
};

}  // namespace pelmora::testing
