/*
 * Answers chat completions and model listings from state that a test can swap while the server
 * runs. Each chat request copies the current handler and runs it; reply_with() and answer()
 * install fixed handlers, while the free functions build ones that delay, hold or cut the reply.
 * Held handlers block on a shared future that release() fulfils. One mutex guards the handler and
 * the model-list status.
 */
#include "support/chat_server.hpp"

#include <thread>

#include "utils/json/json.hpp"

namespace pelmora::testing {

std::string chat_reply_body(const std::string& content) {
  SortedJson reply = {{"id", "chat-1"},
                      {"choices", {{{"index", 0}, {"message", {{"role", "assistant"}, {"content", content}}}}}},
                      {"usage", {{"total_tokens", 3}}}};
  return reply.dump();
}

ChatServer::ChatServer() {
  // Installed before start(), since a request that met an empty std::function would throw.
  reply_with("好的");
  server().Post(R"(.*/chat/completions)", [this](const httplib::Request& req, httplib::Response& res) {
    ChatHandler handler;
    {
      // Only the copy is made under the lock. A slow or held handler then blocks neither
      // set_handler() nor the model list, and it survives being replaced during its call.
      std::lock_guard lock(mutex_);
      handler = handler_;
    }
    handler(req, res);
  });
  server().Get(R"(.*/v1/models)", [this](const httplib::Request&, httplib::Response& res) {
    std::lock_guard lock(mutex_);
    res.status = models_status_;
    res.set_content(R"({"data":[{"id":"default"}]})", "application/json");
  });
  start();
}

ChatServer::~ChatServer() {
  // Comes before stop() so that handlers parked in wait_for_release() can return while the server
  // shuts down.
  release();
  stop();
}

void ChatServer::set_handler(ChatHandler handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

void ChatServer::reply_with(const std::string& content) { answer(200, chat_reply_body(content)); }

void ChatServer::answer(int status, const std::string& body) {
  set_handler([status, body](const httplib::Request&, httplib::Response& res) {
    res.status = status;
    res.set_content(body, "application/json");
  });
}

void ChatServer::set_models_status(int status) {
  std::lock_guard lock(mutex_);
  models_status_ = status;
}

std::vector<SeenRequest> ChatServer::chats() const {
  std::vector<SeenRequest> out;
  for (auto& r : seen())
    if (r.method == "POST") out.push_back(r);
  return out;
}

std::vector<ai::ChatMessage> ChatServer::messages_of(const SeenRequest& request) const {
  std::vector<ai::ChatMessage> out;
  SortedJson body = SortedJson::parse(request.body);
  for (const auto& m : body.at("messages"))
    out.push_back(ai::ChatMessage{m.at("role").get<std::string>(), m.at("content").get<std::string>()});
  return out;
}

void ChatServer::release() {
  // A second set_value() on a promise throws; call_once lets a test release early and the
  // destructor call this again.
  std::call_once(released_once_, [this] { release_.set_value(); });
}

ChatHandler after_delay(std::chrono::milliseconds delay, const std::string& content) {
  return [delay, content](const httplib::Request&, httplib::Response& res) {
    std::this_thread::sleep_for(delay);
    res.set_content(chat_reply_body(content), "application/json");
  };
}

// The handler keeps a reference, so the server must outlive it.
ChatHandler held_before_status(const ChatServer& server) {
  return [&server](const httplib::Request&, httplib::Response& res) {
    server.wait_for_release();
    res.set_content(chat_reply_body("迟到"), "application/json");
  };
}

ChatHandler held_in_body(const ChatServer& server) {
  return [&server](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/json", [&server](size_t, httplib::DataSink& sink) {
      // Sends the first 11 bytes before waiting, so the client already has the status and part of
      // the body when the reply stalls.
      sink.write("{\"choices\":", 11);
      server.wait_for_release();
      sink.done();
      return true;
    });
  };
}

ChatHandler cut_after_headers(int status) {
  return [status](const httplib::Request&, httplib::Response& res) {
    res.status = status;
    // Announces 100 bytes but writes 12; returning false makes httplib abandon the rest.
    res.set_content_provider(100, "application/json", [](size_t, size_t, httplib::DataSink& sink) {
      sink.write("{\"choices\":[", 12);
      return false;
    });
  };
}

}  // namespace pelmora::testing
