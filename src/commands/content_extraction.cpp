#include "commands/content_extraction.hpp"

#include "core/media/content_extraction.hpp"

namespace pelmora::commands {

void register_content_extraction_commands(ipc::Dispatcher& d) {
  d.add("extract_zaliqo_content", ipc::CommandKind::Network, [](const ipc::Call& call) -> ipc::Answer {
    PELMORA_TRY(std::string url, call.args.text("url"));
    PELMORA_TRY(std::string filename, call.args.text("filename"));
    PELMORA_TRY(std::string transcript, core::media::extract_zaliqo_content(url, filename));
    return Json(std::move(transcript));
  });
}

}  // namespace pelmora::commands
