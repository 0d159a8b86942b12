#pragma once
// HTTP over libcurl, limited to http and https (redirects included).
// Every call builds its own handle, so nothing is shared between requests.
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "utils/result.hpp"
#include "utils/system/cancel_flag.hpp"

namespace pelmora::http {

using Headers = std::vector<std::pair<std::string, std::string>>;
struct Response;

// Both ends of a transfer's connection, as numeric addresses.
struct Connection {
  std::string peer_ip;
  int peer_port = 0;
  std::string local_ip;
  int local_port = 0;
};

// Replies of services and web pages are small; anything larger is refused, not held.
inline constexpr std::size_t kDefaultMaxBodyBytes = std::size_t{16} << 20;

struct Request {
  std::string method = "GET";
  std::string url;
  Headers headers;
  std::optional<std::string> body;
  std::chrono::milliseconds timeout{0};          // whole request; 0: none
  std::chrono::milliseconds connect_timeout{0};  // 0: curl's default
  // Ends the transfer as a Timeout once nothing arrives (or leaves) for this long,
  // counted from the start; 0: none.
  std::chrono::milliseconds stall_timeout{0};
  bool follow_redirects = false;
  long max_redirects = 10;         // with follow_redirects; more is an error
  bool accept_compressed = false;  // ask for and decode gzip/deflate/br
  // Ends the transfer once the final reply's body begins: status, headers and
  // final URL are kept, the body is never read.
  bool headers_only = false;
  // The most body bytes collected into Response::body; a longer reply fails with
  // ErrorKind::TooLarge. A reply that announces a longer body is refused before it is read.
  std::size_t max_body_bytes = kDefaultMaxBodyBytes;
  // The most bytes curl reads from the connection at once, and so the largest
  // piece on_body gets (CURLOPT_BUFFERSIZE); 0: curl's default of 16 KiB.
  std::size_t receive_buffer_bytes = 0;
  // Receives the body as it arrives instead of collecting it (no size limit then:
  // the receiver bounds what it keeps); false aborts the transfer.
  std::function<bool(std::string_view chunk)> on_body;
  // Shown the final reply once its headers are complete (status, reason and
  // headers; no body yet), so a transfer that fails later is known to have had an answer.
  std::function<void(const Response& head)> on_reply;
  // Checked while the transfer runs (connecting included, at least once a
  // second); once set, the connection is closed and the call answers Cancelled.
  const CancelFlag* cancel = nullptr;
  // Asked once the connection stands and before any byte of the request leaves;
  // an error text stops the request unsent (ErrorKind::Refused with that text).
  std::function<std::optional<std::string>(const Connection&)> check_connection;
};

struct Response {
  long status = 0;
  std::string reason;  // the status line's reason phrase, as sent
  Headers headers;     // of the last response, names as sent
  std::string body;    // empty when on_body took it
  std::string final_url;

  // Case-insensitive look-up of the first header of that name.
  std::optional<std::string> header(std::string_view name) const;
  bool success() const { return status >= 200 && status < 300; }
};

enum class ErrorKind { Timeout, Connect, TooManyRedirects, Aborted, TooLarge, Cancelled, Refused, Other };

struct Error {
  ErrorKind kind;
  std::string message;
};

Result<Response, Error> perform(const Request& request);

// The canonical reason phrase of a status code ("Too Many Requests"), "" when unknown.
std::string_view canonical_reason(long status);
// "404 Not Found"; a code without a standard phrase: "599 <unknown status code>".
std::string status_text(long status);
// Percent-encodes a query component (unreserved characters stay as they are).
std::string url_encode(std::string_view text);

}  // namespace pelmora::http
