#pragma once
// The local services' settings that tests redirect.
#include <cstdint>

namespace pelmora::core::services {

struct ServiceSettings {
  // The speech-recognition service: the loopback port the client calls and the
  // launcher hands to the service in ASR_GPU_PORT.
  std::uint16_t speech_service_port = 38081;
};

}  // namespace pelmora::core::services
