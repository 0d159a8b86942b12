#pragma once
// The AI providers: the cloud providers' bases (scheme and host; each preset adds
// its own path), the check of the local model server and the chat limits.
#include <chrono>
#include <string>

namespace pelmora::ai {

struct ProviderSettings {
  std::string kesmia_base = "https://api.kesmia.com";
  std::string openai_base = "https://api.openai.com";
  std::string deepseek_base = "https://api.deepseek.com";
  std::chrono::milliseconds lm_studio_check_timeout{3'000};
  // Every chat-completion request, from sending to the reply's last byte, for
  // all four providers: a server that accepts and never answers must not hold
  // a chat or an analysis for ever.
  std::chrono::milliseconds completion_timeout{120'000};
  // kesmia's shorter limit for a chat turn; its analyses keep the one above.
  std::chrono::milliseconds kesmia_chat_timeout{60'000};
};

}  // namespace pelmora::ai
