#include "utils/net/file_download.hpp"

#include <charconv>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "utils/net/http_client.hpp"

namespace pelmora {
namespace {

using Kind = DownloadError::Kind;

// The body length the reply states exactly: a Content-Length of digits only, and
// no transfer coding that would override it.
std::uint64_t announced_length(const http::Response& head) {
  if (head.header("Transfer-Encoding")) return 0;
  auto value = head.header("Content-Length");
  if (!value || value->empty()) return 0;
  std::uint64_t length = 0;
  auto [end, ec] = std::from_chars(value->data(), value->data() + value->size(), length);
  return ec == std::errc() && end == value->data() + value->size() ? length : 0;
}

// curl hands the body over in pieces of at most 16 KiB, however much it read at
// once; they are gathered into large writes. Each chunk is reported only once its
// bytes are written, and none waits longer than kGatherDelay for its block.
class ChunkGatherer {
 public:
  static constexpr std::size_t kBlockBytes = std::size_t(1) << 20;
  static constexpr std::chrono::milliseconds kGatherDelay{100};

  ChunkGatherer(PartFile& file, const DownloadChunkCallback& on_chunk, const CancelFlag& cancel)
      : file_(file), on_chunk_(on_chunk), cancel_(cancel) {
    block_.reserve(kBlockBytes);
  }

  std::optional<DownloadError> add(std::string_view chunk, const DownloadChunk& report) {
    const auto now = std::chrono::steady_clock::now();
    if (reports_.empty()) first_waiting_ = now;
    block_.append(chunk);
    reports_.push_back(report);
    if (block_.size() >= kBlockBytes || now - first_waiting_ >= kGatherDelay) return flush();
    return std::nullopt;
  }

  // Writes the gathered bytes, then reports their chunks; a cancel heard meanwhile ends it.
  std::optional<DownloadError> flush() {
    if (auto written = file_.write(block_); !written) return DownloadError{Kind::Write, written.error()};
    block_.clear();
    std::vector<DownloadChunk> reports;
    reports.swap(reports_);
    for (const DownloadChunk& report : reports) {
      if (on_chunk_) on_chunk_(report);
      if (cancel_.cancelled()) return DownloadError{Kind::Cancelled, "download cancelled"};
    }
    return std::nullopt;
  }

 private:
  PartFile& file_;
  const DownloadChunkCallback& on_chunk_;
  const CancelFlag& cancel_;
  std::string block_;
  std::vector<DownloadChunk> reports_;
  std::chrono::steady_clock::time_point first_waiting_;
};

}  // namespace

Result<DownloadedFile, DownloadError> download_file(const std::string& url, const std::filesystem::path& target,
                                                    const DownloadLimits& limits, const DownloadChunkCallback& on_chunk,
                                                    const CancelFlag& cancel) {
  std::optional<PartFile> file;
  std::optional<ChunkGatherer> gatherer;
  std::optional<DownloadError> failure;
  bool replied = false;
  std::uint64_t total = 0;
  std::uint64_t downloaded = 0;

  // The file is made once the reply is known to be wanted, before its first byte.
  auto accept_reply = [&](const http::Response& head) {
    replied = true;
    if (!head.success()) {
      failure = DownloadError{Kind::Refused, http::status_text(head.status), head.status};
      return;
    }
    total = announced_length(head);
    auto created = PartFile::create(target);
    if (!created)
      failure = DownloadError{Kind::CreateFile, created.error()};
    else
      gatherer.emplace(file.emplace(std::move(*created)), on_chunk, cancel);
  };

  http::Request request;
  request.url = url;
  request.follow_redirects = true;
  request.connect_timeout = limits.connect;
  request.stall_timeout = limits.stall;
  request.receive_buffer_bytes = limits.receive_buffer;
  request.on_reply = accept_reply;
  request.on_body = [&](std::string_view chunk) {
    if (failure) return false;
    if (!file) return true;  // not the final reply's body (the client skips a redirect's own)
    if (cancel.cancelled()) {
      failure = DownloadError{Kind::Cancelled, "download cancelled"};
      return false;
    }
    downloaded += chunk.size();
    failure = gatherer->add(chunk, DownloadChunk{downloaded, total, chunk.size()});
    return !failure;
  };

  auto reply = http::perform(request);
  if (failure) return err(std::move(*failure));
  if (!reply) return err(DownloadError{replied ? Kind::Read : Kind::NoReply, reply.error().message});
  // A reply without a body never reached on_body, and may never have reached on_reply.
  if (!replied) accept_reply(*reply);
  if (failure) return err(std::move(*failure));
  if (auto flushed = gatherer->flush()) return err(std::move(*flushed));
  if (total != 0 && downloaded != total)
    return err(DownloadError{
        Kind::Read, "received " + std::to_string(downloaded) + " of " + std::to_string(total) + " announced bytes"});
  if (auto finished = file->finish(); !finished) return err(DownloadError{Kind::Write, finished.error()});
  return DownloadedFile{std::move(*file), total};
}

}  // namespace pelmora
