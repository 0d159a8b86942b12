#pragma once
// The payloads of the events that the window's commands send. Keys are in byte order.
#include <string>

#include "utils/json/json.hpp"

namespace pelmora::ipc {

// "notification": {body, title}.
Json notification_payload(const std::string& title, const std::string& body);

}  // namespace pelmora::ipc
