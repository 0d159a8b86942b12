#include "support/driven/host_redirect.hpp"

#include <curl/curl.h>
#include <dlfcn.h>

#include <mutex>

namespace pelmora::driven {
namespace {

struct Redirects {
  std::mutex mutex;
  std::vector<std::string> connect_to;
};

Redirects& redirects() {
  static Redirects instance;
  return instance;
}

std::vector<std::string> current_redirects() {
  std::lock_guard lock(redirects().mutex);
  return redirects().connect_to;
}

}  // namespace

void redirect_hosts(std::vector<std::string> connect_to) {
  std::lock_guard lock(redirects().mutex);
  redirects().connect_to = std::move(connect_to);
}

}  // namespace pelmora::driven

// Found before libcurl's definition, by the app's code and by libraries alike;
// hands the transfer on to libcurl's.
extern "C" CURLcode curl_easy_perform(CURL* handle) {
  using Perform = CURLcode (*)(CURL*);
  static const auto libcurl_perform = reinterpret_cast<Perform>(dlsym(RTLD_NEXT, "curl_easy_perform"));
  curl_slist* connect_to = nullptr;
  for (const auto& entry : pelmora::driven::current_redirects())
    connect_to = curl_slist_append(connect_to, entry.c_str());
  if (!connect_to) return libcurl_perform(handle);
  // curl reads the list during the transfer and keeps no copy of it.
  curl_easy_setopt(handle, CURLOPT_CONNECT_TO, connect_to);
  const CURLcode code = libcurl_perform(handle);
  curl_easy_setopt(handle, CURLOPT_CONNECT_TO, nullptr);
  curl_slist_free_all(connect_to);
  return code;
}
