#pragma once
#include <string>

namespace pelmora::ai {

// One message of a conversation. The role (system, user or assistant) is passed
// on as given; nothing checks it.
struct ChatMessage {
  std::string role;
  std::string content;
};

}  // namespace pelmora::ai
