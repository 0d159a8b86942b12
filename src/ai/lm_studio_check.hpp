#pragma once
#include <string>

namespace pelmora::ai {

// True when GET <address>/v1/models answers 2xx within the check's time limit.
bool is_lm_studio_running(const std::string& address);

}  // namespace pelmora::ai
