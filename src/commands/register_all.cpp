/*
 * Builds the one table that leads from a command's name to its handler. The first call of
 * command_table creates an empty dispatcher, has each family add its commands and keeps the result
 * for the rest of the run.
 */
#include "commands/register_all.hpp"

#include "commands/ai.hpp"
#include "commands/asr.hpp"
#include "commands/batch_parse.hpp"
#include "commands/content_extraction.hpp"
#include "commands/embedding_model.hpp"
#include "commands/gpu.hpp"
#include "commands/knowledge_base.hpp"
#include "commands/logs.hpp"
#include "commands/mcp.hpp"
#include "commands/settings.hpp"
#include "commands/task_queue.hpp"
#include "commands/video.hpp"
#include "commands/video_download.hpp"
#include "commands/video_transcription.hpp"
#include "commands/window.hpp"

namespace pelmora::commands {

// A new family needs its line here, or its commands are missing from the table.
void register_all(ipc::Dispatcher& dispatcher) {
  // One line per command family, in the order of the families.
  register_window_commands(dispatcher);
  register_logs_commands(dispatcher);
  register_settings_commands(dispatcher);
  register_task_queue_commands(dispatcher);
  register_mcp_commands(dispatcher);
  register_batch_parse_commands(dispatcher);
  register_content_extraction_commands(dispatcher);
  register_video_commands(dispatcher);
  register_video_transcription_commands(dispatcher);
  register_video_download_commands(dispatcher);
  register_asr_commands(dispatcher);
  register_gpu_commands(dispatcher);
  register_ai_commands(dispatcher);
  register_knowledge_base_commands(dispatcher);
  register_embedding_model_commands(dispatcher);
}

const ipc::Dispatcher& command_table() {
  // A local static is initialised once even when several threads make the first call together: the
  // others wait, so nobody sees a half-filled table. It is const, so nothing is added through it
  // later.
  static const ipc::Dispatcher table = [] {
    ipc::Dispatcher d;
    register_all(d);
    return d;
  }();
  return table;
}

}  // namespace pelmora::commands
