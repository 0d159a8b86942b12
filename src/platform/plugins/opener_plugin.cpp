#include <array>
#include <string_view>

#include "platform/plugins.hpp"
#include "utils/process.hpp"

namespace pelmora::platform {
namespace {

constexpr std::string_view kLinkScript = R"JS((() => {
  document.addEventListener("click", (e) => {
    if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return;
    const link = e.target && e.target.closest ? e.target.closest("a[href]") : null;
    if (!link || !(link.target === "_blank" || e.ctrlKey || e.shiftKey)) return;
    let url;
    try { url = new URL(link.href, location.href); } catch (_) { return; }
    if (!["http:", "https:", "mailto:", "tel:"].includes(url.protocol)) return;
    e.preventDefault();
    window.__PELMORA__.invoke("plugin:opener|open_url", { url: url.href });
  }, true);
})();
)JS";

bool allowed_scheme(std::string_view url) {
  static constexpr std::array<std::string_view, 4> kSchemes{"http:", "https:", "mailto:", "tel:"};
  for (auto scheme : kSchemes)
    if (url.size() > scheme.size() && url.substr(0, scheme.size()) == scheme) return true;
  return false;
}

class OpenerPlugin : public Plugin {
 public:
  std::string name() const override { return "opener"; }
  std::string page_script() const override { return std::string(kLinkScript); }
  void handle(DesktopApp&, const std::string& command, IpcRequest request) override {
    if (command != "open_url") return request.reply({false, Json("Command plugin:opener|" + command + " not found")});
    auto url = request.args.is_object() ? request.args.find("url") : request.args.end();
    if (url == request.args.end() || !url->is_string())
      return request.reply({false, Json("plugin:opener|open_url needs a text `url`")});
    const std::string address = url->get<std::string>();
    if (!allowed_scheme(address)) return request.reply({false, Json("not allowed to open " + address)});
    // The scheme check above also means the address never starts with a dash.
    auto started = start_detached(ProcessSpec{"xdg-open", {address}, std::nullopt, {}});
    if (!started) return request.reply({false, Json(started.error())});
    request.reply({true, nullptr});
  }
};

}  // namespace

std::unique_ptr<Plugin> opener_plugin() { return std::make_unique<OpenerPlugin>(); }

}  // namespace pelmora::platform
