/*
 * Answers the page's log requests: reading entries, listing the files, clearing them and opening
 * their folder. The handlers share no state; each calls one log or folder helper and turns its
 * result into JSON or an error text.
 */
#include "commands/logs.hpp"

#include "ipc/encode.hpp"
#include "utils/files/paths.hpp"
#include "utils/log/log_files.hpp"
#include "utils/system/open_folder.hpp"

namespace pelmora::commands {
namespace {

using ipc::Answer;
using ipc::Call;
using ipc::CommandKind;

Answer get_logs(const Call& call) {
  // Both filters may be left out; what an absent one means is up to read_logs.
  PELMORA_TRY(auto limit, call.args.optional<std::uint64_t>("limit"));
  PELMORA_TRY(auto level, call.args.optional_text("level"));
  return ipc::records_to_json(read_logs(limit, level), log_entry_to_json);
}

Answer get_log_files(const Call&) { return ipc::to_json(list_log_files()); }

Answer clear_app_logs(const Call&) {
  if (auto cleared = clear_log_files(); !cleared) return err("清空日志失败: " + cleared.error());
  return Json(nullptr);
}

// Whatever already stands at the logs folder's path goes to the opener as it is.
Answer open_logs_dir(const Call&) {
  if (auto opened = open_folder(logs_dir(), CreateFolder::UnlessAnEntry); !opened) {
    // The prefix tells a folder that could not be created from one that could not be opened, and
    // the cause follows it.
    const char* prefix =
        opened.error().kind == OpenFolderError::Kind::CreateFolder ? "创建日志目录失败: " : "打开目录失败: ";
    return err(prefix + opened.error().cause);
  }
  return Json(nullptr);
}

}  // namespace

void register_logs_commands(ipc::Dispatcher& d) {
  d.add("get_logs", CommandKind::Quick, get_logs);
  d.add("get_log_files", CommandKind::Quick, get_log_files);
  d.add("clear_app_logs", CommandKind::Quick, clear_app_logs);
  d.add("open_logs_dir", CommandKind::Local, open_logs_dir);
}

}  // namespace pelmora::commands
