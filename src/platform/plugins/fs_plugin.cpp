#include "platform/plugins.hpp"

namespace pelmora::platform {
namespace {

class FsPlugin : public Plugin {
 public:
  std::string name() const override { return "fs"; }
  void handle(DesktopApp&, const std::string& command, IpcRequest request) override {
    request.reply({false, Json("Command plugin:fs|" + command + " not found")});
  }
};

}  // namespace

std::unique_ptr<Plugin> fs_plugin() { return std::make_unique<FsPlugin>(); }

}  // namespace pelmora::platform
