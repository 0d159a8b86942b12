#pragma once
// The secret the app shares with its two local services, so that only the app
// can use them: 32 random bytes in services.key beside the data key. The services
// read the file at their start; every request the app sends them carries the
// secret in hex in kServiceSecretHeader (core/services/own_service.hpp).
#include <filesystem>
#include <string>
#include <string_view>

#include "utils/net/http_client.hpp"
#include "utils/result.hpp"

namespace pelmora::core::services {

inline constexpr std::string_view kServiceSecretHeader = "X-Pelmora-Secret";
// Tells a started service where the secret's file is.
inline constexpr const char* kServiceSecretFileVariable = "PELMORA_SECRET_FILE";

Result<std::filesystem::path> service_secret_file();

// The secret as the header carries it (64 hex digits), made when missing.
Result<std::string> service_secret();

// A new secret in place of the old one; the launcher makes one at each start, before
// it starts the services, so a secret seen before is worthless afterwards.
Result<std::string> renew_service_secret();

// Adds the secret's header to a request for one of the services; it only reads
// the secret, never makes one. Without a usable secret nothing is added: the
// service then refuses the request, which the caller reports like any refusal.
void add_service_secret(http::Headers& headers);

}  // namespace pelmora::core::services
