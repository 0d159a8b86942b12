/*
 * Walks a WAV file's chunks from the front, remembering the byte rate from the format chunk until
 * the data chunk gives the length. The samples themselves are never read.
 */
#include "core/media/wav_length.hpp"

#include <fstream>
#include <string>

namespace pelmora::core::media {
namespace {

// Chunks before the data chunk (format, lists, facts) are small; a header
// longer than this is not one the extraction wrote.
constexpr std::uint64_t kMaxHeaderBytes = 64 * 1024;

// Goes through unsigned char because a signed char of 0x80 or more would smear its sign bits over
// the higher bytes.
std::uint32_t le32(const char* p) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(p[0])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(p[1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(p[2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(p[3])) << 24;
}

}  // namespace

std::optional<std::uint64_t> wav_duration_ms(const std::filesystem::path& wav) {
  std::error_code ec;
  const std::uint64_t file_size = std::filesystem::file_size(wav, ec);
  if (ec) return std::nullopt;
  std::ifstream in(wav, std::ios::binary);
  char riff[12];
  if (!in.read(riff, sizeof riff) || std::string(riff, 4) != "RIFF" || std::string(riff + 8, 4) != "WAVE")
    return std::nullopt;
  // Mirrors the stream's position, so each skip below must advance both alike.
  std::uint64_t at = sizeof riff;
  std::uint32_t bytes_per_second = 0;
  char chunk[8];
  while (at + sizeof chunk <= kMaxHeaderBytes && in.read(chunk, sizeof chunk)) {
    at += sizeof chunk;
    const std::string id(chunk, 4);
    const std::uint32_t size = le32(chunk + 4);
    if (id == "data") {
      // The format chunk must come before the data; this also prevents a division by zero.
      if (bytes_per_second == 0) return std::nullopt;
      const std::uint64_t rest = file_size > at ? file_size - at : 0;
      // A size larger than what the file holds, as in a truncated file, is cut to the real
      // remainder.
      const std::uint64_t data = size == 0 || size == 0xffffffffu || size > rest ? rest : size;
      // 48000 bytes at 32000 per second give 1500.
      return data * 1000 / bytes_per_second;
    }
    if (id == "fmt ") {
      char format[12];
      if (size < sizeof format || !in.read(format, sizeof format)) return std::nullopt;
      bytes_per_second = le32(format + 8);
      // Twelve bytes are already read, so a 16-byte format chunk leaves 4 to skip.
      in.seekg(static_cast<std::streamoff>(size - sizeof format + size % 2), std::ios::cur);
    } else {
      in.seekg(static_cast<std::streamoff>(size + size % 2), std::ios::cur);  // chunks are padded to even sizes
    }
    at += size + size % 2;
  }
  return std::nullopt;
}

}  // namespace pelmora::core::media
