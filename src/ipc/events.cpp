/*
 * Keeps one process-wide event sink behind a mutex and forwards events to it. Emitters take their
 * own reference under the lock and call the sink after releasing it.
 */
#include "ipc/events.hpp"

#include <cstdio>

namespace pelmora::ipc {
namespace {

std::mutex& sink_mutex() {
  static std::mutex m;
  return m;
}
std::shared_ptr<EventSink>& sink_slot() {
  static std::shared_ptr<EventSink> sink;
  return sink;
}

}  // namespace

void set_event_sink(std::shared_ptr<EventSink> sink) {
  std::lock_guard lock(sink_mutex());
  sink_slot() = std::move(sink);
}

std::shared_ptr<EventSink> event_sink() {
  std::lock_guard lock(sink_mutex());
  return sink_slot();
}

void emit_event(std::string_view name, const Json& payload) {
  // The local shared_ptr keeps the sink alive through emit even if another thread replaces it
  // meanwhile.
  if (auto sink = event_sink()) sink->emit(name, payload);
}

void StderrEventSink::emit(std::string_view name, const Json& payload) {
  // One fwrite for the whole line, newline included, rather than one for each part.
  std::string line = "event " + std::string(name) + " " + dump_json(payload) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace pelmora::ipc
