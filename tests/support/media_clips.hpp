#pragma once
// Tiny media files made on the spot with the real ffmpeg.
#include <filesystem>
#include <string>

namespace pelmora::testing {

// A clip with a 160x120 test picture at 10 frames per second and a 440 Hz tone.
void make_test_clip(const std::filesystem::path& path, double seconds = 1.0);
// The same test picture without any audio stream.
void make_picture_only_clip(const std::filesystem::path& path, double seconds = 1.0);
// One grey frame of any size as PNG in a QuickTime file: a few hundred KB that
// would decode to width x height bytes.
void make_flat_frame_clip(const std::filesystem::path& path, unsigned width, unsigned height);
// A tone only, in a video container (AAC in MP4).
void make_sound_only_clip(const std::filesystem::path& path, double seconds = 1.0);
// A tone only, as a WAV file.
void make_tone_wav(const std::filesystem::path& path, double seconds = 1.0);
// `text` spoken for the speech service's test model (support/coded_speech.hpp),
// muxed with a small picture into an MP4 clip.
void make_coded_clip(const std::filesystem::path& path, const std::string& text);

}  // namespace pelmora::testing
