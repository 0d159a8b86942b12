#pragma once
// Speech for the tiny test model of the speech service
// (tests/models/make_sense_voice_model.py): one tone per token, as the model's
// alphabet.json lists them, so a test knows exactly what text a clip holds.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace pelmora::testing {

// The folder holding the model's model.onnx, tokens.txt and alphabet.json.
std::filesystem::path speech_test_model_dir();
// Copies the model (or another one made by the same script) into
// `asr_models_dir`/sense-voice, where the service looks.
void install_speech_test_model(const std::filesystem::path& asr_models_dir,
                               const std::filesystem::path& from = speech_test_model_dir());

// The model's slots that spell `text` in `language` ("auto" spells as "zh"), with or
// without inverse text normalisation; English words are separated by blanks.
// Throws when the alphabet cannot spell it.
std::vector<int> coded_slots(const std::string& text, const std::string& language = "auto", bool itn = true);

// 16 kHz mono 16-bit samples: a short silence, each slot's tone followed by a gap, a short silence.
std::vector<std::int16_t> coded_samples(const std::vector<int>& slots);
// How long coded_samples of `slot_count` slots lasts, in milliseconds.
std::uint64_t coded_duration_ms(std::size_t slot_count);

// Samples as a 16 kHz mono 16-bit PCM WAV file.
void write_wav(const std::filesystem::path& path, const std::vector<std::int16_t>& samples);
// `text` spoken for the model ("auto"), as a WAV file.
void write_coded_wav(const std::filesystem::path& path, const std::string& text);

}  // namespace pelmora::testing
