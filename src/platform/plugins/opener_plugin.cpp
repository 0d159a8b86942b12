// Opens the addresses the page hands over (its link script, for http, https,
// mailto and tel links) in the system's handler, when the opener's scope allows them.
#include "platform/page_scripts.hpp"
#include "platform/plugins.hpp"
#include "platform/system_opener.hpp"

namespace pelmora::platform {

namespace {

class OpenerPlugin : public Plugin {
 public:
  std::string name() const override { return "opener"; }
  std::string page_script() const override { return link_opener_script(); }
  void handle(DesktopApp& app, const std::string& command, IpcRequest request) override {
    if (command != "open_url") return request.reply({false, Json("Command plugin:opener|" + command + " not found")});
    const Json& args = request.args;
    auto url = args.is_object() ? args.find("url") : args.end();
    if (url == args.end() || !url->is_string())
      return request.reply({false, Json("plugin:opener|open_url needs a text `url`")});
    // Which program opens it is the desktop's choice, never the page's.
    if (args.contains("with") && !args["with"].is_null())
      return request.reply({false, Json("plugin:opener|open_url cannot choose the program")});
    const std::string address = url->get<std::string>();
    auto parsed = parse_web_url(address);
    if (!parsed || !url_in_scope(app.manifest().permissions.global_scope("opener"), parsed->text))
      return request.reply({false, Json("not allowed to open " + address)});
    if (auto opened = open_with_system_handler(*parsed); !opened) return request.reply({false, Json(opened.error())});
    request.reply({true, nullptr});
  }
};

}  // namespace

std::unique_ptr<Plugin> opener_plugin() { return std::make_unique<OpenerPlugin>(); }

}  // namespace pelmora::platform
