#pragma once
// The payloads of the events that the window's commands send. Keys are in byte order.
#include <cstdint>
#include <string>

#include "utils/json/json.hpp"

namespace pelmora::ipc {

// "notification": {body, title}.
Json notification_payload(const std::string& title, const std::string& body);

// "pelmora:service-port-taken": a local service did not start because something
// else holds its port; {message, port, service}.
Json service_port_taken_payload(const std::string& service, std::uint16_t port, const std::string& message);

}  // namespace pelmora::ipc
