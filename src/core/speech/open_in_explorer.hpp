#pragma once
// Shows a folder in the desktop's file manager.
#include <filesystem>

#include "core/speech/asr_engine.hpp"
#include "utils/result.hpp"

namespace pelmora::core::speech {

// Creates the folder with its missing parents, then starts the desktop's opener on
// it without waiting. Error: Io with the system's text.
Result<void, AsrError> open_in_explorer(const std::filesystem::path& folder);

}  // namespace pelmora::core::speech
