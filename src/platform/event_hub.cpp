/*
 * Keeps the page's subscriptions and turns events into script text, which the caller has to run in
 * the page. Until a name has its first subscription, `emit` queues its events; `listen` then marks
 * the name as seen, hands the queue back as scripts and removes it, and later events become
 * scripts at once.
 */
#include "platform/event_hub.hpp"

namespace pelmora::platform {

std::string event_delivery_script(std::string_view event, const Json& payload,
                                  const std::vector<std::pair<std::uint64_t, std::uint32_t>>& targets) {
  Json pairs = Json::array();
  for (const auto& [handler, id] : targets) pairs.push_back(Json::array({handler, id}));
  return "window.__PELMORA__&&window.__PELMORA__.deliver(" + dump_json_ascii(Json(std::string(event))) + "," +
         dump_json_ascii(payload) + "," + dump_json_ascii(pairs) + ");";
}

bool EventTarget::receives(const std::optional<std::string>& to_window) const {
  return kind == Kind::Any || !to_window || *to_window == label;
}

EventHub::Subscribed EventHub::listen(const std::string& event, std::uint64_t handler, EventTarget target) {
  Subscribed out;
  out.event_id = next_event_id_++;
  // The listener goes in before the held events are turned into scripts, because `delivery_script`
  // looks only at registered listeners.
  listeners_.emplace(out.event_id, Listener{event, handler, std::move(target)});
  seen_.insert(event);
  if (auto held = held_.find(event); held != held_.end()) {
    for (const auto& h : held->second)
      if (auto script = delivery_script(event, h.payload, h.to_window); !script.empty())
        out.scripts.push_back(std::move(script));
    // Held events that this first target does not receive are dropped here too.
    held_.erase(held);
  }
  return out;
}

// The name stays in `seen_`, so after its last listener leaves, events are dropped, not held.
void EventHub::unlisten(std::uint32_t event_id) { listeners_.erase(event_id); }

std::optional<std::string> EventHub::emit(std::string_view event, const Json& payload,
                                          const std::optional<std::string>& to_window) {
  if (!seen_.contains(event)) {
    auto& queue = held_[std::string(event)];
    queue.push_back(Held{payload, to_window});
    // The 65th held event pushes out the oldest.
    if (queue.size() > kHeldPerName) queue.pop_front();
    return std::nullopt;
  }
  std::string script = delivery_script(event, payload, to_window);
  if (script.empty()) return std::nullopt;
  return script;
}

std::string EventHub::delivery_script(std::string_view event, const Json& payload,
                                      const std::optional<std::string>& to_window) const {
  std::vector<std::pair<std::uint64_t, std::uint32_t>> targets;
  for (const auto& [id, listener] : listeners_)
    if (listener.event == event && listener.target.receives(to_window)) targets.emplace_back(listener.handler, id);
  if (targets.empty()) return {};
  return event_delivery_script(event, payload, targets);
}

// Held events survive for the next document, and the id counter runs on, so a late `unlisten` from
// the old page does not hit a new subscription.
void EventHub::reset() {
  listeners_.clear();
  seen_.clear();
}

std::size_t EventHub::held_count(std::string_view event) const {
  auto it = held_.find(event);
  return it == held_.end() ? 0 : it->second.size();
}

}  // namespace pelmora::platform
