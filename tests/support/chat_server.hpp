#pragma once
// A chat-completion endpoint on loopback for every provider: POST to any path
// ending in /chat/completions and the local server's model list, each recorded.
// Replies follow the current handler; held replies wait until release().
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "ai/chat_message.hpp"
#include "support/stand_in.hpp"

namespace pelmora::testing {

using ChatHandler = std::function<void(const httplib::Request&, httplib::Response&)>;

// A 200 reply whose one choice holds `content`.
std::string chat_reply_body(const std::string& content);

class ChatServer : public StandIn {
 public:
  ChatServer();  // started; answers every chat with "好的" and the model list with 200
  ~ChatServer();

  void set_handler(ChatHandler handler);
  void reply_with(const std::string& content);
  void answer(int status, const std::string& body);
  void set_models_status(int status);

  // Chat requests seen so far, and the messages of one of them.
  std::vector<SeenRequest> chats() const;
  std::vector<ai::ChatMessage> messages_of(const SeenRequest& request) const;

  // For handlers that hold their reply: waits until release() or the server's end.
  void wait_for_release() const { released_.wait(); }
  void release();

 private:
  mutable std::mutex mutex_;
  ChatHandler handler_;
  int models_status_ = 200;
  std::promise<void> release_;
  std::shared_future<void> released_ = release_.get_future().share();
  std::once_flag released_once_;
};

// Handlers of the awkward kinds.
ChatHandler after_delay(std::chrono::milliseconds delay, const std::string& content);
ChatHandler held_before_status(const ChatServer& server);
ChatHandler held_in_body(const ChatServer& server);
// Announces a longer body than it sends, then closes the connection.
ChatHandler cut_after_headers(int status);

}  // namespace pelmora::testing
