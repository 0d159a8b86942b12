/*
 * Runs one HTTP request on a fresh libcurl handle and turns the outcome into a Response or an
 * Error. perform() checks the URL and headers, sets the options, then blocks while curl calls back
 * into the header, data, progress and connection hooks. The hooks share one Transfer on perform's
 * stack: they collect the reply there and, when they stop curl, leave a flag saying why. perform
 * reads those flags before curl's own code, which can only tell that a callback ended the
 * transfer. Small helpers at the end name status codes and percent-encode text.
 */
#include "utils/net/http_client.hpp"

#include <curl/curl.h>
#include <strings.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "utils/text/duration_text.hpp"

namespace pelmora::http {
namespace {

void global_init() {
  // Concurrent first requests wait here until the one global set-up is done.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Reached by the hooks through curl's user pointer, so it must outlive curl_easy_perform. perform
// fills the first members by position: keep their order in step with that initialiser.
struct Transfer {
  const Request* request;
  Response response;
  bool aborted = false;
  CURL* handle = nullptr;
  bool status_reported = false;
  // Set for a headers_only request: the transfer is cut on purpose, and perform treats the
  // resulting curl error as success.
  bool stopped_at_body = false;
  bool too_large = false;
  // The stall limit's clock: the last time a byte came in or went out.
  std::chrono::steady_clock::time_point last_byte = std::chrono::steady_clock::now();
  // Upload count at the last progress call; a change counts as activity for the stall limit.
  curl_off_t sent = 0;
  bool stalled = false;
  bool cancelled = false;
  std::optional<std::string> refused{};  // why check_connection stopped the request
};

std::string trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  // Trailing CR and LF go too, because curl hands over header lines with their line ending.
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return std::string(s);
}

// Shows on_reply the reply once its headers are complete, so a reply whose body
// then breaks off still counts as an answer. Interim replies and redirects that
// will be followed are not the final reply.
void report_final_status(Transfer* t) {
  // Called at the end of each header block and again before body chunks; status_reported keeps
  // on_reply to one call.
  if (!t->request->on_reply || t->status_reported) return;
  long status = 0;
  curl_easy_getinfo(t->handle, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200) return;
  // A 3xx without Location cannot be followed, so it passes as the final reply.
  if (t->request->follow_redirects && status >= 300 && status < 400 && t->response.header("Location")) return;
  t->status_reported = true;
  t->response.status = status;
  t->request->on_reply(t->response);
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  t->last_byte = std::chrono::steady_clock::now();
  std::string_view line(data, size * count);
  if (line.rfind("HTTP/", 0) == 0) {
    // A new response (redirect hop or 100-continue): keep only the last one's headers.
    t->response.headers.clear();
    auto first_space = line.find(' ');
    // "HTTP/1.1 404 Not Found" has spaces at 8 and 12, so the reason starts at 13. A status line
    // without a reason gives an empty string.
    auto second_space = first_space == std::string_view::npos ? first_space : line.find(' ', first_space + 1);
    t->response.reason = second_space == std::string_view::npos ? "" : trim(line.substr(second_space + 1));
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    // Splits at the first colon only, so a value such as a URL keeps its own colons.
    t->response.headers.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
  } else if (trim(line).empty()) {
    report_final_status(t);
  }
  // curl takes any other count than the one it passed as a failure and ends the transfer.
  return size * count;
}

size_t on_data(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  t->last_byte = std::chrono::steady_clock::now();
  std::string_view chunk(data, size * count);
  if (t->request->headers_only) {
    t->stopped_at_body = true;
    return 0;
  }
  if (t->request->on_body) {
    // Keeps on_reply ahead of the first on_body call; when the reply was already reported, this
    // returns at once.
    report_final_status(t);
    if (!t->request->on_body(chunk)) {
      t->aborted = true;
      return 0;
    }
  } else {
    // The body never grows past the limit, so the subtraction cannot wrap, whereas adding the
    // sizes could. With a limit of 10 and 7 bytes held, a chunk of 3 fits and one of 4 stops the
    // transfer.
    if (chunk.size() > t->request->max_body_bytes - t->response.body.size()) {
      t->too_large = true;
      return 0;
    }
    t->response.body.append(chunk);
  }
  return size * count;
}

// curl calls this about once a second even while nothing moves.
int check_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t sent) {
  auto* t = static_cast<Transfer*>(user);
  if (t->request->cancel && t->request->cancel->cancelled()) {
    t->cancelled = true;
    return 1;
  }
  // The hook is also installed for cancellation alone, so there may be no stall limit to check.
  if (t->request->stall_timeout.count() <= 0) return 0;
  auto now = std::chrono::steady_clock::now();
  // Only uploads need tracking here; on_header and on_data renew the clock for received bytes.
  if (sent != t->sent) {
    t->sent = sent;
    t->last_byte = now;
  }
  if (now - t->last_byte < t->request->stall_timeout) return 0;
  t->stalled = true;
  return 1;
}

// Runs once a connection exists but before the request is sent on it, so a text returned by the
// request's check stops it before anything of the request leaves. Followed redirects are checked
// as well.
int check_connection(void* user, char* peer_ip, char* local_ip, int peer_port, int local_port) {
  auto* t = static_cast<Transfer*>(user);
  t->refused = t->request->check_connection(Connection{peer_ip, peer_port, local_ip, local_port});
  return t->refused ? CURL_PREREQFUNC_ABORT : CURL_PREREQFUNC_OK;
}

// Consulted after the hooks' flags, so it sees failures that curl found by itself. Connect and
// whole-request time-outs share one curl code and both become Timeout.
ErrorKind classify(CURLcode code) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT: return ErrorKind::Timeout;
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    // A TLS handshake that fails leaves no connection either.
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION: return ErrorKind::Connect;
    case CURLE_TOO_MANY_REDIRECTS: return ErrorKind::TooManyRedirects;
    default: return ErrorKind::Other;
  }
}

// curl would guess a scheme for "host/path"; only absolute http(s) URLs are sent.
std::optional<std::string> reject_non_absolute(const std::string& url) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
  if (!parsed) return "cannot parse URL";
  // Flags of 0 leave scheme guessing off, so "host/path" fails here. The limit to http and https
  // is set by the protocol options in perform.
  CURLUcode code = curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0);
  if (code != CURLUE_OK) return std::string("invalid URL: ") + curl_url_strerror(code);
  return std::nullopt;
}

// A control character in a header would end the line early and let the rest
// pass as another header; tab is the one allowed.
bool valid_header_value(std::string_view value) {
  // Unsigned, so bytes from 0x80 up do not turn negative and count as control characters; UTF-8
  // text passes.
  for (unsigned char ch : value)
    if ((ch < 0x20 && ch != '\t') || ch == 0x7F) return false;
  return true;
}

}  // namespace

// Ignores case and returns the first match when a name repeats. A header present with an empty
// value gives an empty string, a missing one nothing.
std::optional<std::string> Response::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (k.size() == name.size() && ::strncasecmp(k.data(), name.data(), name.size()) == 0) return v;
  return std::nullopt;
}

// Blocks until the transfer ends. An HTTP error status such as 404 is still a Response; Error
// means that no complete, acceptable reply was obtained.
Result<Response, Error> perform(const Request& request) {
  global_init();
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), curl_easy_cleanup);
  if (!handle) return err(Error{ErrorKind::Other, "cannot create HTTP handle"});
  if (auto bad_url = reject_non_absolute(request.url)) return err(Error{ErrorKind::Other, *bad_url});
  for (const auto& [name, value] : request.headers)
    if (!valid_header_value(name) || !valid_header_value(value))
      return err(Error{ErrorKind::Other, "invalid value for header " + name});
  CURL* c = handle.get();
  Transfer transfer{&request, {}, false, c, false, false};
  char error_buffer[CURL_ERROR_SIZE] = {0};

  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirect targets get the same limit, so a reply cannot send the client to another scheme.
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // Keeps curl from using signals for time-outs, which would disturb a program with several
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_data);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  if (request.timeout.count() > 0) curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
  if (request.connect_timeout.count() > 0)
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout.count()));
  // Catches a cancel raised beforehand, without opening a connection; later ones are seen by
  // check_progress.
  if (request.cancel && request.cancel->cancelled()) return err(Error{ErrorKind::Cancelled, kCancelledText});
  if (request.stall_timeout.count() > 0 || request.cancel) {
    // curl calls the progress hook only while NOPROGRESS is 0.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, check_progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
  }
  if (request.check_connection) {
    curl_easy_setopt(c, CURLOPT_PREREQFUNCTION, check_connection);
    curl_easy_setopt(c, CURLOPT_PREREQDATA, &transfer);
  }
  if (request.follow_redirects) {
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, request.max_redirects);
  }
  if (request.receive_buffer_bytes > 0) {
    // Brings the size into the range curl accepts: 100 becomes 1024.
    const auto bytes = std::clamp<std::size_t>(request.receive_buffer_bytes, 1024, CURL_MAX_READ_SIZE);
    curl_easy_setopt(c, CURLOPT_BUFFERSIZE, static_cast<long>(bytes));
  }
  if (request.accept_compressed) curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
  // Lets curl refuse a reply whose announced length is over the limit before its body is read;
  // on_data catches bodies that announce none.
  if (!request.on_body && !request.headers_only)
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_body_bytes));

  if (request.method == "GET") {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  } else if (request.method == "HEAD") {
    // NOBODY, not just a changed verb: otherwise curl would wait for the body that a HEAD reply
    // merely announces.
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
  } else {
    // Replaces only the verb; a body, if there is one, is attached below.
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  if (request.body) {
    // curl keeps the pointer without copying, so the request's body must stay unchanged until
    // perform returns. The explicit size allows zero bytes inside it.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body->data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
  }

  curl_slist* header_list = nullptr;
  bool has_expect = false;
  for (const auto& [k, v] : request.headers) {
    header_list = curl_slist_append(header_list, (k + ": " + v).c_str());
    // A caller's own Expect header, in any letter case, is left in force.
    if (::strcasecmp(k.c_str(), "Expect") == 0) has_expect = true;
  }
  // curl would otherwise announce large bodies with "Expect: 100-continue".
  if (!has_expect) header_list = curl_slist_append(header_list, "Expect:");
  // curl does not copy the list, so it has to live through curl_easy_perform; the owner frees it
  // on every return.
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers_owner(header_list, curl_slist_free_all);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, header_list);

  CURLcode code = curl_easy_perform(c);
  if (code != CURLE_OK && !transfer.stopped_at_body) {
    // The flags come first because a stop by a hook reaches us as a general callback or write
    // error, which classify would turn into Other.
    if (transfer.cancelled) return err(Error{ErrorKind::Cancelled, kCancelledText});
    if (transfer.refused) return err(Error{ErrorKind::Refused, *transfer.refused});
    if (transfer.aborted) return err(Error{ErrorKind::Aborted, "transfer aborted by the receiver"});
    if (transfer.too_large || code == CURLE_FILESIZE_EXCEEDED)
      return err(
          Error{ErrorKind::TooLarge, "reply body longer than " + std::to_string(request.max_body_bytes) + " bytes"});
    if (transfer.stalled)
      return err(
          Error{ErrorKind::Timeout, "transfer stalled: nothing received for " + duration_text(request.stall_timeout)});
    // The buffer starts zeroed, so an empty one means curl left no detail and the code's general
    // text is used.
    std::string message = error_buffer[0] ? error_buffer : curl_easy_strerror(code);
    return err(Error{classify(code), message});
  }
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &transfer.response.status);
  char* final_url = nullptr;
  // The string belongs to the handle, so it is copied before the handle is cleaned up.
  if (curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &final_url) == CURLE_OK && final_url)
    transfer.response.final_url = final_url;
  // A member is not moved implicitly on return; without std::move the whole body would be copied.
  return std::move(transfer.response);
}

// An unlisted status gives an empty view, which status_text replaces with a placeholder: 404
// becomes "404 Not Found", 299 "299 <unknown status code>".
std::string_view canonical_reason(long status) {
  switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 102: return "Processing";
    case 103: return "Early Hints";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 207: return "Multi-Status";
    case 208: return "Already Reported";
    case 226: return "IM Used";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    default: return "";
  }
}

std::string status_text(long status) {
  std::string_view reason = canonical_reason(status);
  return std::to_string(status) + " " + std::string(reason.empty() ? "<unknown status code>" : reason);
}

// Encodes byte by byte and also escapes "/", "?" and "&", so it suits a single component, not a
// whole URL. A space becomes "%20", and the UTF-8 bytes C3 A9 become "%C3%A9".
std::string url_encode(std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char ch : text) {
    if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '-' || ch == '_' ||
        ch == '.' || ch == '~') {
      out += static_cast<char>(ch);
    } else {
      out += '%';
      // High half, then low half: 0x2F gives "2" and "F". ch is unsigned, so both indexes stay
      // within 0 to 15.
      out += hex[ch >> 4];
      out += hex[ch & 15];
    }
  }
  return out;
}

}  // namespace pelmora::http
