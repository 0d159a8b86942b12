#pragma once
// One URL streamed into one file: a plain GET (no headers of our own, redirects
// followed over http and https only), each chunk written as it arrives to a
// temporary file beside the target, never the whole body in memory.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "utils/files/part_file.hpp"
#include "utils/result.hpp"
#include "utils/system/cancel_flag.hpp"

namespace pelmora {

// Large reads and writes keep a fast transfer from spending its time in calls.
inline constexpr std::size_t kDownloadReceiveBufferBytes = std::size_t(512) << 10;

struct DownloadLimits {
  std::chrono::milliseconds connect{0};  // 0: the client's default
  std::chrono::milliseconds stall{0};    // nothing received for this long; 0: none
  // The most bytes read from the connection at once, so the largest chunk.
  std::size_t receive_buffer = kDownloadReceiveBufferBytes;
};

// One chunk, already written: the bytes so far, the announced length (0: none) and its size.
struct DownloadChunk {
  std::uint64_t downloaded = 0;
  std::uint64_t total = 0;
  std::size_t size = 0;
};
using DownloadChunkCallback = std::function<void(const DownloadChunk&)>;

struct DownloadError {
  enum class Kind {
    NoReply,     // no reply arrived (connection, redirect, time-out before the reply)
    Refused,     // the reply's status lies outside 200 to 299; its body is not read
    CreateFile,  // the temporary file cannot be created
    Read,        // the body broke off, stalled or fell short of its announced length
    Write,       // writing or flushing the file failed
    Cancelled,
  };
  Kind kind;
  std::string detail;  // the HTTP client's or the system's text
  long status = 0;     // Refused: the status code
};

// The whole body, in a file not yet in place, and the length the reply announced (0: none).
struct DownloadedFile {
  PartFile file;
  std::uint64_t total = 0;
};

// Fetches `url` into a PartFile for `target`. The reply's Content-Length, when it
// states one, must be met exactly. `on_chunk` hears every chunk after it was
// written; a cancel ends the transfer at the next chunk.
Result<DownloadedFile, DownloadError> download_file(const std::string& url, const std::filesystem::path& target,
                                                    const DownloadLimits& limits, const DownloadChunkCallback& on_chunk,
                                                    const CancelFlag& cancel);

}  // namespace pelmora
