// The file-system commands the grants admit. Each path a call names is checked
// against the plug-in's global scope before anything else; the app grants no
// path at all, so every call is refused and no file is ever touched.
#include <array>
#include <filesystem>
#include <string_view>

#include "platform/fs_scope.hpp"
#include "platform/plugins.hpp"

namespace pelmora::platform {
namespace {

struct FsCommand {
  std::string_view name;
  std::array<std::string_view, 2> paths;  // the argument keys that hold paths
};

constexpr std::array<FsCommand, 11> kPathCommands{{
    {"copy_file", {"fromPath", "toPath"}},
    {"exists", {"path"}},
    {"mkdir", {"path"}},
    {"read_dir", {"path"}},
    {"read_file", {"path"}},
    {"read_text_file", {"path"}},
    {"read_text_file_lines", {"path"}},
    {"remove", {"path"}},
    {"rename", {"oldPath", "newPath"}},
    {"write", {"path"}},
    {"write_text_file", {"path"}},
}};

// Commands on a file opened earlier: nothing can be opened, so no id is valid.
constexpr std::array<std::string_view, 2> kResourceCommands{"read", "read_text_file_lines_next"};

class FsPlugin : public Plugin {
 public:
  std::string name() const override { return "fs"; }
  void handle(DesktopApp& app, const std::string& command, calls::CommandCall call) override {
    const auto not_found = [&] { call.respond(err(calls::command_not_found_text(call.command))); };
    for (auto resource_command : kResourceCommands)
      if (command == resource_command) {
        const Json rid = call.args.is_object() ? call.args.value("rid", Json()) : Json();
        return call.respond(err("resource id " + rid.dump() + " is invalid"));
      }
    const FsCommand* known = nullptr;
    for (const auto& c : kPathCommands)
      if (c.name == command) known = &c;
    if (!known) return not_found();  // the scope names in the grants among them

    const ScopeEntries& scope = app.manifest().permissions.global_scope("fs");
    for (auto key : known->paths) {
      if (key.empty()) continue;
      const Json* value = nullptr;
      if (call.args.is_object())
        if (auto it = call.args.find(std::string(key)); it != call.args.end()) value = &*it;
      if (!value || !value->is_string())
        return call.respond(err("invalid args `" + std::string(key) + "` for command `" + command + "`: command " +
                                command + " missing required key " + std::string(key)));
      const std::string path = value->get<std::string>();
      if (!path_in_scope(scope, path)) return call.respond(err("forbidden path: " + path));
    }
    // Reached only with a scope that allows the paths; this app's allows none,
    // so the file operations themselves are not built.
    not_found();
  }
};

}  // namespace

std::unique_ptr<Plugin> fs_plugin() { return std::make_unique<FsPlugin>(); }

}  // namespace pelmora::platform
