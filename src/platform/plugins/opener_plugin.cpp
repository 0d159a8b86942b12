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
  void handle(DesktopApp& app, const std::string& command, calls::CommandCall call) override {
    if (command != "open_url") return call.respond(err(calls::command_not_found_text(call.command)));
    const Json& args = call.args;
    auto url = args.is_object() ? args.find("url") : args.end();
    if (url == args.end() || !url->is_string()) return call.respond(err("plugin:opener|open_url needs a text `url`"));
    // Which program opens it is the desktop's choice, never the page's.
    if (args.contains("with") && !args["with"].is_null())
      return call.respond(err("plugin:opener|open_url cannot choose the program"));
    const std::string address = url->get<std::string>();
    auto parsed = parse_web_url(address);
    if (!parsed || !url_in_scope(app.manifest().permissions.global_scope("opener"), parsed->text))
      return call.respond(err("not allowed to open " + address));
    if (auto opened = open_with_system_handler(*parsed); !opened) return call.respond(err(opened.error()));
    call.respond(Json());
  }
};

}  // namespace

std::unique_ptr<Plugin> opener_plugin() { return std::make_unique<OpenerPlugin>(); }

}  // namespace pelmora::platform
