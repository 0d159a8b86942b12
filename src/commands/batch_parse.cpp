#include "commands/batch_parse.hpp"

#include "core/batch_link_parser.hpp"

namespace pelmora::commands {

void register_batch_parse_commands(ipc::Dispatcher& d) {
  d.add("parse_zaliqo_links_batch", ipc::CommandKind::Async, [](const ipc::Call& call) -> ipc::Answer {
    PELMORA_TRY(std::vector<std::string> links, call.args.texts("links"));
    PELMORA_TRY(core::BatchParseResult result, core::parse_links_batch(links));
    return core::to_json(result);
  });
}

}  // namespace pelmora::commands
