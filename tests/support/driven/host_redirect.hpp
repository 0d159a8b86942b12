#pragma once
// pelmora-driven sends named hosts elsewhere without the app knowing: the
// executable defines curl_easy_perform itself (host_redirect.cpp), which the app's
// transfers call before libcurl's own, and adds curl's connect-to list there.
#include <string>
#include <vector>

namespace pelmora::driven {

// Replaces the list, in curl's connect-to form "host:port:address:port"; empty:
// every host is itself again. Any thread; transfers under way keep the old list.
void redirect_hosts(std::vector<std::string> connect_to);

}  // namespace pelmora::driven
