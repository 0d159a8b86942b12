#include "commands/video.hpp"

#include "utils/ffmpeg.hpp"

namespace pelmora::commands {

void register_video_commands(ipc::Dispatcher& d) {
  d.add("is_supported_format", ipc::CommandKind::Sync, [](const ipc::Call& call) -> ipc::Answer {
    PELMORA_TRY(std::string path, call.args.text("path"));
    return Json(is_supported_video_format(path));
  });
}

}  // namespace pelmora::commands
