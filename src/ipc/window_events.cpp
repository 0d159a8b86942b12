#include "ipc/window_events.hpp"

namespace pelmora::ipc {

Json notification_payload(const std::string& title, const std::string& body) {
  SortedJson payload = SortedJson::object();
  payload["body"] = body;
  payload["title"] = title;
  return to_ordered(payload);
}

}  // namespace pelmora::ipc
