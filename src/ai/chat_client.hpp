#pragma once
// The one road to a large language model: one chat-completion request to the
// provider that the AI settings name, waiting for the whole reply.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "ai/ai_error.hpp"
#include "ai/ai_settings.hpp"
#include "ai/chat_message.hpp"
#include "utils/result.hpp"

namespace pelmora::ai {

// Which caller a completion serves; it changes kesmia's time limit only.
enum class ChatPurpose { Chat, Analysis };

// A cloud provider prepared for one call, made anew for every call.
struct ChatProvider {
  std::string api_key;
  std::string model;
  std::string base_url;                      // requests go to base_url + "/chat/completions"
  std::chrono::milliseconds client_timeout;  // whole request; never none
  AiProvider provider;                       // openai and deepseek answer a wrong key with 401

  static ChatProvider kesmia(std::string api_key);
  static ChatProvider openai(std::string api_key);
  static ChatProvider deepseek(std::string api_key);

  // One request; `request_timeout` replaces the client's limit for it.
  Result<std::string, AiError> complete(const std::vector<ChatMessage>& messages,
                                        std::optional<std::chrono::milliseconds> request_timeout) const;
};

// One request to the local model server, sent only when its model list answers.
Result<std::string, AiError> complete_with_lm_studio(const std::string& lm_studio_url,
                                                     const std::vector<ChatMessage>& messages);

// The reply text of the first choice, from the provider chosen in the settings now.
Result<std::string, AiError> complete_chat(const std::vector<ChatMessage>& messages, ChatPurpose purpose);

}  // namespace pelmora::ai
