#pragma once
// The back end's side of the page's event subscriptions. Events reach the page
// as scripts that call the page's registered handlers. An event whose name the
// current page has not subscribed to yet is held (a bounded number per name) and
// delivered when the first subscription for that name arrives, so nothing sent
// while the page is still loading is lost. Not thread-safe: the main loop owns it.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "utils/json/json.hpp"

namespace pelmora::platform {

// What a subscription listens to: events sent to any target, or only those sent
// to every window and to the window of this label.
struct EventTarget {
  enum class Kind { Any, Window };
  Kind kind = Kind::Any;
  std::string label;  // Window only

  static EventTarget any() { return {}; }
  static EventTarget window(std::string label) { return {Kind::Window, std::move(label)}; }
  // An event sent to every window (`to_window` empty) reaches every subscription;
  // one sent to a window reaches Any subscriptions and those of that window.
  bool receives(const std::optional<std::string>& to_window) const;
};

class EventHub {
 public:
  static constexpr std::size_t kHeldPerName = 64;

  struct Subscribed {
    std::uint32_t event_id = 0;
    std::vector<std::string> scripts;  // held events, now to run in the page
  };

  // The page entered `handler` in its callback registry and subscribes with it.
  Subscribed listen(const std::string& event, std::uint64_t handler, EventTarget target = EventTarget::any());
  void unlisten(std::uint32_t event_id);

  // The script that delivers the event now, or nothing (held, or nobody listens).
  // Without `to_window` the event goes to every subscription of its name.
  std::optional<std::string> emit(std::string_view event, const Json& payload,
                                  const std::optional<std::string>& to_window = std::nullopt);

  // A new document replaced the page: its subscriptions are gone.
  void reset();

  std::size_t held_count(std::string_view event) const;

 private:
  struct Listener {
    std::string event;
    std::uint64_t handler;
    EventTarget target;
  };
  struct Held {
    Json payload;
    std::optional<std::string> to_window;
  };
  std::string delivery_script(std::string_view event, const Json& payload,
                              const std::optional<std::string>& to_window) const;

  std::uint32_t next_event_id_ = 1;
  std::map<std::uint32_t, Listener> listeners_;
  std::set<std::string, std::less<>> seen_;  // names subscribed to in this document
  std::map<std::string, std::deque<Held>, std::less<>> held_;
};

// The script that hands one event to the given (handler, subscription id) pairs.
// Every non-ASCII character is escaped, so U+2028 and U+2029 cannot end a line of it.
std::string event_delivery_script(std::string_view event, const Json& payload,
                                  const std::vector<std::pair<std::uint64_t, std::uint32_t>>& targets);

}  // namespace pelmora::platform
