#pragma once
// The local OpenAI-compatible model server's address when nothing else is set.
namespace pelmora {

inline constexpr const char* kDefaultLmStudioUrl = "http://localhost:1234";

}  // namespace pelmora
