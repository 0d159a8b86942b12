/*
 * Opens the knowledge base in a fixed order: settle the file path, prepare its folder and file,
 * look for the installed model, then either refresh the service already in the slot or build a new
 * one. The store files are tightened after either route. The slot is written last, so an earlier
 * failure leaves its pointer as it was.
 */
#include "ai/knowledge/open_knowledge_base.hpp"

#include <optional>
#include <system_error>

#include "ai/knowledge/embedding_model_folder.hpp"
#include "ai/knowledge/knowledge_base_service.hpp"
#include "ai/knowledge/knowledge_base_slot.hpp"
#include "ai/knowledge/private_store.hpp"
#include "utils/files/known_folders.hpp"
#include "utils/log/logger.hpp"
#include "utils/system/app_identity.hpp"

namespace pelmora::ai {
namespace {

Result<std::filesystem::path> database_file(const std::string& db_path) {
  if (!db_path.empty()) return std::filesystem::path(db_path);
  auto roaming = roaming_app_data_dir();
  if (!roaming) return err(std::string("获取应用数据目录失败: 无法确定用户的应用数据目录"));
  return *roaming / kAppIdentifier / kKnowledgeBaseFileName;
}

std::optional<std::filesystem::path> installed_model_folder() {
  std::filesystem::path folder = embedding_model_dir();
  if (is_embedding_model_installed(folder)) {
    log::info("检测到 ONNX 嵌入模型，使用语义搜索");
    return folder;
  }
  log::warn("未检测到嵌入模型，使用简单搜索");
  return std::nullopt;
}

}  // namespace

namespace {

// Keep reuses a matching open service and goes on to a full opening when there is none; Replace
// skips that check.
enum class WhenOpen { Keep, Replace };

// The open service, when it was opened from this very source and still reads its file.
std::shared_ptr<const KnowledgeBaseService> open_service_from(const std::filesystem::path& file,
                                                              const std::optional<std::filesystem::path>& model) {
  auto open = current_knowledge_base();
  // Without a stamp on either side a match cannot be shown, so the answer is null and the caller
  // opens anew.
  if (!open || !open->source()) return nullptr;
  auto now = knowledge_base_source(file, model);
  if (!now || !open->source()->same_as(*now)) return nullptr;
  return open;
}

Result<void> open_into_slot(const std::string& db_path, WhenOpen when_open) {
  log::info("初始化知识库...");
  PELMORA_TRY(std::filesystem::path file, database_file(db_path));
  if (auto prepared = prepare_private_store(file, db_path.empty()); !prepared)
    return err("创建目录失败: " + prepared.error());
  // Looked up on each call, so installing or removing the model changes the source and makes Keep
  // build a new service.
  const std::optional<std::filesystem::path> model = installed_model_folder();
  if (when_open == WhenOpen::Keep) {
    if (auto kept = open_service_from(file, model)) {
      // Opening anew would read the same file with the same model: only what
      // other connections wrote since needs reading.
      if (auto reloaded = kept->reload_documents_if_changed(); !reloaded) {
        std::string text = "初始化知识库失败: " + reloaded.error().text();
        log::error("{}", text);
        return err(std::move(text));
      }
      tighten_store_files(file);
      log::info("知识库初始化完成");
      return {};
    }
  }
  auto service = KnowledgeBaseService::open(file, model);
  if (!service) {
    std::string text = "初始化知识库失败: " + service.error().text();
    log::error("{}", text);
    return err(std::move(text));
  }
  // Done after the opening so that side files present by now are covered along with the database.
  tighten_store_files(file);
  {
    const auto& slot = knowledge_base_slot();
    // Held for the pointer swap alone: the opening is finished by now, so readers of the slot do
    // not wait for it.
    std::lock_guard lock(slot->mutex);
    slot->open = std::move(*service);
  }
  log::info("知识库初始化完成");
  return {};
}

}  // namespace

Result<void> open_knowledge_base(const std::string& db_path) { return open_into_slot(db_path, WhenOpen::Replace); }

Result<void> open_or_keep_knowledge_base(const std::string& db_path) { return open_into_slot(db_path, WhenOpen::Keep); }

}  // namespace pelmora::ai
