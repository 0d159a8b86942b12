/*
 * Records requests in a hook that the server runs after routing, and lets a test hold replies
 * back. The hook appends under a mutex and readers get copies, so a returned list does not change
 * as more requests arrive.
 */
#include "support/stand_in.hpp"

#include <chrono>

#include "support/eventually.hpp"

namespace pelmora::testing {

std::string SeenRequest::header(const std::string& name) const {
  auto it = headers.find(name);
  // An absent header and an empty one both give an empty string; has_header() tells them apart.
  return it == headers.end() ? std::string() : it->second;
}

bool SeenRequest::has_header(const std::string& name) const { return headers.count(name) != 0; }

StandIn::StandIn() {
  // Runs after the route's handler (the body has been read) and before the reply is sent.
  server().set_post_routing_handler([this](const httplib::Request& req, httplib::Response&) {
    std::lock_guard lock(mutex_);
    seen_.push_back(SeenRequest{req.method, req.target, req.path, req.headers, req.body});
  });
}

StandIn::~StandIn() { stop(); }

std::vector<SeenRequest> StandIn::seen() const {
  std::lock_guard lock(mutex_);
  return seen_;
}

std::vector<SeenRequest> StandIn::seen_at(const std::string& path) const {
  std::vector<SeenRequest> out;
  for (auto& r : seen())
    if (r.path == path) out.push_back(r);
  return out;
}

void Gate::wait() {
  std::unique_lock lock(mutex_);
  // The predicate covers an open() that came before the wait, and spurious wake-ups; at the
  // deadline the wait simply returns.
  cv_.wait_for(lock, kStateDeadline, [this] { return open_; });
}

void Gate::open() {
  {
    std::lock_guard lock(mutex_);
    open_ = true;
  }
  cv_.notify_all();
}

}  // namespace pelmora::testing
