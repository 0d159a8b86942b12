/*
 * Builds the window events' payloads through SortedJson and to_ordered, so a key added at any
 * point still lands in byte order, as in message, port, service.
 */
#include "ipc/window_events.hpp"

namespace pelmora::ipc {

Json notification_payload(const std::string& title, const std::string& body) {
  SortedJson payload = SortedJson::object();
  payload["body"] = body;
  payload["title"] = title;
  return to_ordered(payload);
}

Json service_port_taken_payload(const std::string& service, std::uint16_t port, const std::string& message) {
  SortedJson payload = SortedJson::object();
  payload["message"] = message;
  payload["port"] = port;
  payload["service"] = service;
  return to_ordered(payload);
}

}  // namespace pelmora::ipc
