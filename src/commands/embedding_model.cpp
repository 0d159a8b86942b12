/*
 * Serves the embedding model's status, download, removal and folder. The knowledge base's embedder
 * depends on the model files, so download and removal both end by reopening the knowledge base,
 * and they succeed only if that does too. The files must have changed before the reopening looks
 * at them.
 */
#include "commands/embedding_model.hpp"

#include "ai/knowledge/embedding_model_folder.hpp"
#include "ai/knowledge/open_knowledge_base.hpp"
#include "commands/model_download_events.hpp"
#include "ipc/event_names.hpp"
#include "ipc/records/model_records.hpp"
#include "models/delete_model_folder.hpp"
#include "models/embedding_model.hpp"
#include "utils/files/entry_exists.hpp"
#include "utils/files/paths.hpp"
#include "utils/system/open_folder.hpp"

namespace pelmora::commands {
namespace {

using ipc::Answer;
using ipc::Call;
using ipc::CommandKind;

// After the model files changed: the default knowledge base again, with the
// embedder the files now allow. Its failure is the command's answer.
Answer reopen_knowledge_base() {
  // A failure here comes after the files have changed and nothing is rolled back, so an error
  // answer does not mean that the download or the deletion itself failed.
  if (auto opened = ai::open_knowledge_base(""); !opened) return err(std::move(opened).error());
  return Json(nullptr);
}

Answer get_embedding_model_status(const Call&) {
  models::ModelInfo info = models::embedding_model_info();
  // This is the same folder that the download fills and the deletion removes, so the status
  // follows both.
  info.is_installed = ai::is_embedding_model_installed(ai::embedding_model_dir());
  return ipc::embedding_model_status_to_json(info);
}

Answer download_embedding_model(const Call&) {
  auto downloaded = download_model_for_page(models::embedding_model_download_plan(ai::embedding_model_dir()),
                                            ipc::kEmbeddingModelProgressEvent);
  // A failed download is answered unchanged, and the knowledge base is not reopened.
  if (!downloaded) return downloaded;
  return reopen_knowledge_base();
}

Answer delete_embedding_model(const Call&) {
  if (auto deleted = models::delete_model_folder(ai::embedding_model_dir()); !deleted)
    return err("删除模型失败: " + deleted.error());
  return reopen_knowledge_base();
}

// The model's folder once it exists, else the models folder.
Answer open_embedding_models_dir(const Call&) {
  std::filesystem::path folder = ai::embedding_model_dir();
  if (!entry_exists(folder)) folder = models_dir();
  if (auto opened = open_folder(folder); !opened) {
    // Only CreateFolder gets the first text; a kind added later would fall under the second unless
    // it is told apart here.
    const char* prefix =
        opened.error().kind == OpenFolderError::Kind::CreateFolder ? "创建目录失败: " : "无法打开目录: ";
    return err(prefix + opened.error().cause);
  }
  return Json(nullptr);
}

}  // namespace

void register_embedding_model_commands(ipc::Dispatcher& d) {
  d.add("get_embedding_model_status", CommandKind::Local, get_embedding_model_status);
  d.add("download_embedding_model", CommandKind::Network, download_embedding_model);
  d.add("delete_embedding_model", CommandKind::Local, delete_embedding_model);
  d.add("open_embedding_models_dir", CommandKind::Local, open_embedding_models_dir);
}

}  // namespace pelmora::commands
