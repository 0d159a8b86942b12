// The window shows only the app's own pages: a navigation of its page elsewhere
// (a link, `location`, a dropped file) is refused and the page stays. Requests for
// a new window open http and https addresses in the system's browser and nothing
// else; no second web view is ever made.
#include "platform/gtk/app_state.hpp"
#include "platform/system_opener.hpp"
#include "utils/log/logger.hpp"

namespace pelmora::platform {
namespace {

struct Guard {
  DesktopApp::Impl* app;
};

std::string request_uri(WebKitNavigationAction* action) {
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  return uri ? uri : "";
}

// "blob:pelmora://localhost/<id>": data the page itself made (its downloads).
bool is_own_blob(const DesktopApp::Impl& app, std::string_view uri) {
  constexpr std::string_view kBlob = "blob:";
  return uri.starts_with(kBlob) && app.origins.owns(uri.substr(kBlob.size()));
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto* guard = static_cast<Guard*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    // The page's own blob never replaces it at the top: it is saved as a download.
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    WebKitURIRequest* request = webkit_response_policy_decision_get_request(response);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    if (!webkit_response_policy_decision_is_main_frame_main_resource(response) || !uri ||
        !is_own_blob(*guard->app, uri))
      return FALSE;
    webkit_policy_decision_download(decision);
    return TRUE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;  // new windows: see on_create
  auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const std::string uri = request_uri(action);
  // The decision does not tell frames apart, so frames of other origins are refused
  // too; the app has none, and so no foreign document ever runs beside its page.
  if (guard->app->origins.owns(uri) || is_own_blob(*guard->app, uri)) return FALSE;
  log::debug("navigation to {} refused: not the app's page", uri);
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer) {
  const std::string uri = request_uri(action);
  auto url = parse_web_url(uri);
  if (!url || !is_web_address(*url)) {
    log::debug("new window for {} refused", uri);
    return nullptr;
  }
  if (auto opened = open_with_system_handler(*url); !opened)
    log::warn("cannot open {} in the browser: {}", url->text, opened.error());
  return nullptr;
}

}  // namespace

void guard_navigation(DesktopApp::Impl& app, WebWindow& window) {
  auto* guard = new Guard{&app};  // lives as long as the process
  g_signal_connect(window.view, "decide-policy", G_CALLBACK(on_decide_policy), guard);
  g_signal_connect(window.view, "create", G_CALLBACK(on_create), guard);
}

}  // namespace pelmora::platform
