#pragma once
// Named events from the back end to the page. Any thread may emit; the installed
// sink decides where the event goes (the window's page, standard error, a test).
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "utils/json/json.hpp"

namespace pelmora::ipc {

class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void emit(std::string_view name, const Json& payload) = 0;
};

// The process-wide sink; events emitted while none is installed are dropped.
void set_event_sink(std::shared_ptr<EventSink> sink);
std::shared_ptr<EventSink> event_sink();
void emit_event(std::string_view name, const Json& payload);

// Writes "event <name> <json>" lines to standard error (headless runs).
class StderrEventSink : public EventSink {
 public:
  void emit(std::string_view name, const Json& payload) override;
};

}  // namespace pelmora::ipc
