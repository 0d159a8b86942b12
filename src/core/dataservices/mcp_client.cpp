/*
 * Turns the data-service settings into time limits once, when a client is built, and puts those
 * limits and the cancel flag on each request. send is the one way out to the HTTP layer, and
 * answers_success goes through it too.
 */
#include "core/dataservices/mcp_client.hpp"

#include <limits>

#include "utils/system/environment.hpp"

namespace pelmora::core::dataservices {
namespace {

// The limits of a client built for `timeout_secs`. A limit too large to express
// cannot be set; the client then runs with no limits at all.
HttpLimits build_limits(std::uint64_t timeout_secs) {
  auto env = environment();
  // The unit is the number of milliseconds counted per second of timeout: with 1000, a timeout of
  // 30 becomes 30000 ms.
  const auto unit = static_cast<std::uint64_t>(env->data_services.timeout_secs_unit.count());
  const auto max = static_cast<std::uint64_t>(std::numeric_limits<std::chrono::milliseconds::rep>::max());
  // Comparing with the quotient finds an overflow before the multiplication could wrap, and the
  // test for zero protects the division.
  if (unit != 0 && timeout_secs > max / unit) return HttpLimits{};
  return HttpLimits{std::chrono::milliseconds(static_cast<std::int64_t>(timeout_secs * unit)),
                    env->data_services.connect_timeout};
}

}  // namespace

McpClient::McpClient() : McpClient(McpSettings{}) {}

// settings_ is declared before limits_ and so is initialised first; the limits must be read from
// the member, as the parameter has been moved from.
McpClient::McpClient(McpSettings settings)
    : settings_(std::move(settings)), limits_(build_limits(settings_.timeout_secs)) {}

McpClient McpClient::from_settings(const McpSettings& settings) { return McpClient(settings); }

McpClient McpClient::cancelled_by(const CancelFlag& cancel) const {
  McpClient copy = *this;
  copy.cancel_ = &cancel;
  return copy;
}

Result<http::Response, http::Error> McpClient::send(http::Request request,
                                                    std::optional<std::chrono::milliseconds> request_timeout) const {
  auto total = request_timeout ? request_timeout : limits_.total;
  // Further down, 0 stands for an absent limit, so a real limit of zero has to be answered here or
  // it would run unlimited.
  if (total && total->count() <= 0)
    return err(http::Error{http::ErrorKind::Timeout, "operation timed out after 0 milliseconds"});
  request.timeout = total.value_or(std::chrono::milliseconds(0));
  request.connect_timeout = limits_.connect.value_or(std::chrono::milliseconds(0));
  request.cancel = cancel_;
  return http::perform(request);
}

bool McpClient::answers_success(http::Request request, std::optional<std::chrono::milliseconds> request_timeout) const {
  request.headers_only = true;  // the body is dropped unread
  auto reply = send(std::move(request), request_timeout);
  return reply.ok() && reply->success();
}

}  // namespace pelmora::core::dataservices
