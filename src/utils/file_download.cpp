#include "utils/file_download.hpp"

#include <charconv>
#include <optional>

#include "utils/http_client.hpp"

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

}  // namespace

Result<DownloadedFile, DownloadError> download_file(const std::string& url, const std::filesystem::path& target,
                                                    const DownloadLimits& limits, const DownloadChunkCallback& on_chunk,
                                                    const CancelFlag& cancel) {
  std::optional<PartFile> file;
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
      file.emplace(std::move(*created));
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
    if (auto written = file->write(chunk); !written) {
      failure = DownloadError{Kind::Write, written.error()};
      return false;
    }
    downloaded += chunk.size();
    if (on_chunk) on_chunk(DownloadChunk{downloaded, total, chunk.size()});
    return true;
  };

  auto reply = http::perform(request);
  if (failure) return err(std::move(*failure));
  if (!reply) return err(DownloadError{replied ? Kind::Read : Kind::NoReply, reply.error().message});
  // A reply without a body never reached on_body, and may never have reached on_reply.
  if (!replied) accept_reply(*reply);
  if (failure) return err(std::move(*failure));
  if (total != 0 && downloaded != total)
    return err(DownloadError{
        Kind::Read, "received " + std::to_string(downloaded) + " of " + std::to_string(total) + " announced bytes"});
  if (auto finished = file->finish(); !finished) return err(DownloadError{Kind::Write, finished.error()});
  return DownloadedFile{std::move(*file), total};
}

}  // namespace pelmora
