#pragma once
// How long a PCM WAV file plays, from its header: the data chunk's size over the
// format's bytes per second.
#include <cstdint>
#include <filesystem>
#include <optional>

namespace pelmora::core::media {

// Milliseconds, rounded down; nothing when the file is not a readable WAV. A data
// chunk whose size was never filled in (0 or 0xFFFFFFFF, as a streaming writer
// leaves it) runs to the end of the file.
std::optional<std::uint64_t> wav_duration_ms(const std::filesystem::path& wav);

}  // namespace pelmora::core::media
